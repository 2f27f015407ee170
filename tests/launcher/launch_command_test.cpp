#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "launch_command.h"
#include "switches.h"

namespace {

using ostrel::CommandModeParameters;

struct ParameterCase {
    const wchar_t* rawCommandLine;
    std::vector<std::wstring> args;  // as the system splits it
    const wchar_t* expected;
};

TEST(CommandModeTest, ParametersFollowTheSecondArgument) {
    const ParameterCase cases[] = {
        {.rawCommandLine = L"C:\\p\\pkg.exe Vetrago.exe /x /y",
         .args = {L"C:\\p\\pkg.exe", L"Vetrago.exe", L"/x", L"/y"}, .expected = L"/x /y"},
        // Blanks trimmed at both ends; each pair inside becomes one, in one pass.
        {.rawCommandLine = L"pkg.exe prog.exe   /x    /y  ", .args = {L"pkg.exe", L"prog.exe", L"/x", L"/y"},
         .expected = L"/x  /y"},
        {.rawCommandLine = L"pkg.exe prog.exe /a   /b", .args = {L"pkg.exe", L"prog.exe", L"/a", L"/b"},
         .expected = L"/a  /b"},
        {.rawCommandLine = L"pkg.exe   prog.exe /x", .args = {L"pkg.exe", L"prog.exe", L"/x"}, .expected = L"/x"},
        // Quotes of the raw command line stay as they were.
        {.rawCommandLine = L"\"C:\\a b\\pkg.exe\" prog.exe \"/p=a b\"",
         .args = {L"C:\\a b\\pkg.exe", L"prog.exe", L"/p=a b"}, .expected = L"\"/p=a b\""},
        // A quoted program whose name has a blank near its end.
        {.rawCommandLine = L"\"C:\\pkg.exe\" \"a b\" /x", .args = {L"C:\\pkg.exe", L"a b", L"/x"}, .expected = L"/x"},
        {.rawCommandLine = L"\"C:\\pkg.exe\" \"C:\\Tools\\x y.exe\" /q",
         .args = {L"C:\\pkg.exe", L"C:\\Tools\\x y.exe", L"/q"}, .expected = L"/q"},
        {.rawCommandLine = L"pkg.exe pr\\\"o g\\\".exe /x", .args = {L"pkg.exe", L"pr\"o", L"g\".exe", L"/x"},
         .expected = L"g\\\".exe /x"},
        // No blank behind argument 1: the arguments, each followed by a blank.
        {.rawCommandLine = L"pkg.exe prog.exe\t/x\t/y", .args = {L"pkg.exe", L"prog.exe", L"/x", L"/y"},
         .expected = L"/x /y "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw: " << testing::PrintToString(std::wstring(c.rawCommandLine)));
        EXPECT_EQ(CommandModeParameters(c.rawCommandLine, c.args), c.expected);
    }
}

TEST(CommandModeTest, NoArgumentsWhereTheSystemSplitsOffNone) {
    const wchar_t* const lines[] = {
        L"", L"pkg.exe", L"pkg.exe   ", L"pkg.exe \t ", L"\"C:\\a b\\pkg.exe\"", L"\"C:\\a b\\pkg.exe\"  ",
        L"\"C:\\a b\\pkg.exe", L"pkg.exe /S", L"pkg.exe prog.exe /x", L"\"C:\\pkg.exe\"x", L"pkg.exe \"\"",
        L"pkg.exe\n", L"pkg.exe \n", L"\"C:\\pkg.exe\" \"\" \"\"",
    };
    for (const wchar_t* line : lines) {
        int nArgs = 0;
        LPWSTR* ppszArgs = CommandLineToArgvW(line, &nArgs);
        ASSERT_NE(ppszArgs, nullptr);
        LocalFree(ppszArgs);
        EXPECT_EQ(ostrel::HasArguments(line), nArgs > 1) << testing::PrintToString(std::wstring(line));
    }
}

TEST(PackageModeTest, ScriptOutputGoesBesideTheLog) {
    EXPECT_EQ(ostrel::PackageModeParameters(L"C:\\Users\\A B\\Temp\\unpack.log", L""),
              L"/d /c run.bat > \"C:\\Users\\A B\\Temp\\unpack.log.txt\" 2>&1");
    EXPECT_EQ(ostrel::PackageModeParameters(L"C:\\T\\unpack.log", L"/S"),
              L"/d /c run.bat /S > \"C:\\T\\unpack.log.txt\" 2>&1");
}

// One rule for the launcher's switches: a first argument starting with "/" or "-"
// makes the whole command line the launcher's own. S, quiet and Plan ("/" or "-",
// any letter case) in any combination are package mode and go on to the script in
// the checker's spelling; ?, help, h and --help ask for the usage; anything else on
// such a line (unknown, glued, misspelt, or a word that is no switch) is refused
// before anything is unpacked. Otherwise a single argument is ignored and two or
// more are a program and its arguments.
TEST(PackageModeTest, LauncherSwitchesChooseTheModeAndWhatTheScriptGets) {
    using ostrel::RunMode;
    struct Case {
        std::vector<std::wstring> args;  // as the system splits the command line
        RunMode mode;
        const wchar_t* scriptArguments;
        bool silent;
        std::vector<std::wstring> refused;
    };
    const Case cases[] = {
        {{}, RunMode::Package, L"", false, {}},
        {{L"pkg.exe"}, RunMode::Package, L"", false, {}},
        {{L"pkg.exe", L"/S"}, RunMode::Package, L"/S", true, {}},
        {{L"pkg.exe", L"/s"}, RunMode::Package, L"/S", true, {}},
        {{L"pkg.exe", L"-S"}, RunMode::Package, L"/S", true, {}},
        {{L"pkg.exe", L"/QUIET"}, RunMode::Package, L"/S", true, {}},
        {{L"pkg.exe", L"-quiet"}, RunMode::Package, L"/S", true, {}},
        {{L"pkg.exe", L"/Plan"}, RunMode::Package, L"/Plan", false, {}},
        {{L"pkg.exe", L"-Plan"}, RunMode::Package, L"/Plan", false, {}},
        {{L"pkg.exe", L"-pLaN"}, RunMode::Package, L"/Plan", false, {}},
        {{L"pkg.exe", L"/S", L"/Plan"}, RunMode::Package, L"/S /Plan", true, {}},
        {{L"pkg.exe", L"-quiet", L"-plan"}, RunMode::Package, L"/S /Plan", true, {}},
        {{L"pkg.exe", L"/Plan", L"/S"}, RunMode::Package, L"/Plan /S", true, {}},
        {{L"pkg.exe", L"/S", L"/s", L"/quiet"}, RunMode::Package, L"/S", true, {}},
        // The usage: nothing for the script.
        {{L"pkg.exe", L"/?"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"-?"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"/help"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"-HELP"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"--help"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"-h"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"/h"}, RunMode::Usage, L"", false, {}},
        {{L"pkg.exe", L"/S", L"/?"}, RunMode::Usage, L"", true, {}},
        {{L"pkg.exe", L"/Plan", L"/?"}, RunMode::Usage, L"", false, {}},
        // Switch requests the launcher does not know: refused, whatever else is asked.
        {{L"pkg.exe", L"/S/Plan"}, RunMode::Refused, L"", false, {L"/S/Plan"}},
        {{L"pkg.exe", L"--plan"}, RunMode::Refused, L"", false, {L"--plan"}},
        {{L"pkg.exe", L"/Pln"}, RunMode::Refused, L"", false, {L"/Pln"}},
        {{L"pkg.exe", L"/silent"}, RunMode::Refused, L"", false, {L"/silent"}},
        {{L"pkg.exe", L"/x"}, RunMode::Refused, L"", false, {L"/x"}},
        {{L"pkg.exe", L"/q"}, RunMode::Refused, L"", false, {L"/q"}},
        {{L"pkg.exe", L"/"}, RunMode::Refused, L"", false, {L"/"}},
        {{L"pkg.exe", L"/S "}, RunMode::Refused, L"", false, {L"/S "}},
        {{L"pkg.exe", L"/S & planted.exe"}, RunMode::Refused, L"", false, {L"/S & planted.exe"}},
        {{L"pkg.exe", L"/Plan & planted.exe"}, RunMode::Refused, L"", false, {L"/Plan & planted.exe"}},
        {{L"pkg.exe", L"/S", L"/Plna"}, RunMode::Refused, L"", true, {L"/Plna"}},
        {{L"pkg.exe", L"/S", L"/Plan", L"/help", L"--x"}, RunMode::Refused, L"", true, {L"--x"}},
        // Switches mixed with words that are no switches: refused too.
        {{L"pkg.exe", L"/S", L"stray"}, RunMode::Refused, L"", true, {L"stray"}},
        {{L"pkg.exe", L"/S", L""}, RunMode::Refused, L"", true, {L""}},
        {{L"pkg.exe", L"/S", L"prog.exe"}, RunMode::Refused, L"", true, {L"prog.exe"}},
        {{L"pkg.exe", L"/?", L"x"}, RunMode::Refused, L"", false, {L"x"}},
        // A single argument that asks for no switch is ignored.
        {{L"pkg.exe", L"S"}, RunMode::Package, L"", false, {}},
        {{L"pkg.exe", L""}, RunMode::Package, L"", false, {}},
        // A first argument that is no switch request: a program and its arguments.
        {{L"pkg.exe", L"prog.exe", L"/S"}, RunMode::Command, L"", false, {}},
        {{L"pkg.exe", L"Vetrago.exe", L"/S", L"/Plan"}, RunMode::Command, L"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ostrel::RunChoice choice = ostrel::ChooseRun(c.args);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.strScriptArguments, c.scriptArguments);
        EXPECT_EQ(choice.bSilent, c.silent);
        EXPECT_EQ(choice.refused, c.refused);
        EXPECT_EQ(choice.bPlan, c.mode == RunMode::Package && std::wstring(c.scriptArguments).find(L"/Plan") !=
                                                                  std::wstring::npos);
        EXPECT_EQ(choice.bIgnoredArgument, c.mode == RunMode::Package && c.args.size() == 2 && c.silent == false &&
                                               !ostrel::IsSwitchRequest(c.args[1]));
        EXPECT_EQ(ostrel::ScriptParameters(choice.strScriptArguments),
                  *c.scriptArguments ? L"/d /c run.bat " + std::wstring(c.scriptArguments) : L"/d /c run.bat");
    }
}

// Command mode asks for a plan as the checker reads its options: a blank-separated
// word, "/" or "-", any letter case.
TEST(PackageModeTest, CommandModeParametersAskForAPlanAsTheCheckerReadsThem) {
    struct Case {
        const wchar_t* parameters;
        bool plan;
    };
    const Case cases[] = {
        {L"/S /Plan", true},       {L"/plan", true},           {L"-PLAN /S", true},
        {L"/L \"x\" -Plan", true}, {L"", false},               {L"/S", false},
        {L"/Plans", false},        {L"/S/Plan", false},        {L"Plan", false},
        {L"\"/Plan\"", false},     {L"/Pln", false},           {L"/i setup.msi /qn", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.parameters)));
        EXPECT_EQ(ostrel::ParametersAskForPlan(c.parameters), c.plan);
    }
}

TEST(PackageModeTest, InterpreterByFullPath) {
    struct Case {
        bool preVista;
        bool wow64;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {.preVista = false, .wow64 = true, .expected = L"C:\\Windows\\sysnative\\cmd.exe"},
        {.preVista = false, .wow64 = false, .expected = L"C:\\Windows\\system32\\cmd.exe"},
        {.preVista = true, .wow64 = true, .expected = L"C:\\Windows\\system32\\cmd.exe"},
        {.preVista = true, .wow64 = false, .expected = L"C:\\Windows\\system32\\cmd.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pre-Vista " << c.preVista << ", WOW64 " << c.wow64);
        EXPECT_EQ(ostrel::CommandInterpreterPath(L"C:\\Windows", L"C:\\Windows\\system32", c.preVista, c.wow64),
                  c.expected);
    }
}

// What exists in this stand-in file system.
bool StandInIsFile(const std::wstring& path) {
    return path == L"C:\\T\\unpack\\Vetrago.exe" || path == L"C:\\W\\system32\\msiexec.exe" ||
           path == L"C:\\W\\system32\\cmd.exe";
}

TEST(CommandModeTest, ProgramNameIsThePackagesOwnOrASystemProgram) {
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {.name = L"Vetrago.exe", .expected = L"C:\\T\\unpack\\Vetrago.exe"},
        {.name = L"msiexec", .expected = L"C:\\W\\system32\\msiexec.exe"},
        {.name = L"cmd.exe", .expected = L"C:\\W\\system32\\cmd.exe"},
        // Found neither in the package nor in System32: the package's folder, the
        // current folder and the search path are never asked.
        {.name = L"planted.exe", .expected = L""},
        {.name = L"planted", .expected = L""},
        {.name = L"", .expected = L""},
        // A name with a folder part names its file itself.
        {.name = L"D:\\tools\\x.exe", .expected = L"D:\\tools\\x.exe"},
        {.name = L"sub\\x.exe", .expected = L"sub\\x.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::QualifyProgram(c.name, L"C:\\T\\unpack\\", L"C:\\W\\system32", StandInIsFile), c.expected)
            << testing::PrintToString(std::wstring(c.name));
}

// A program by its full path starts itself, never through a file-type verb that a
// user's own classes can override (the shell follows them when an administrator
// elevates from the user's desktop; Wine ignores them, so the rule is tested here).
TEST(CommandModeTest, ProgramsByFullPathStartThemselvesOtherFilesThroughTheShell) {
    struct Case {
        const wchar_t* file;
        bool direct;
    };
    const Case cases[] = {
        {.file = L"C:\\T\\unpack\\Vetrago.exe", .direct = true},
        {.file = L"C:\\W\\system32\\MSIEXEC.EXE", .direct = true},
        {.file = L"\\\\server\\share\\x.exe", .direct = true},
        {.file = L"C:\\T\\unpack\\setup.msi", .direct = false},
        {.file = L"C:\\T\\unpack\\run.bat", .direct = false},
        {.file = L"sub\\x.exe", .direct = false},        // relative: the shell's rules as before
        {.file = L"C:x.exe", .direct = false},             // relative to a drive's current folder
        {.file = L"C:\\T\\x.exe.txt", .direct = false},
        {.file = L"", .direct = false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::StartsDirectly(c.file), c.direct) << testing::PrintToString(std::wstring(c.file));
}

} // namespace
