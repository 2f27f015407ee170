#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "launch_command.h"

namespace {

using ostrel::CommandModeParameters;

struct ParameterCase {
    const wchar_t* raw;
    std::vector<std::wstring> args;
    const wchar_t* expected;
};

TEST(CommandModeTest, ParametersFollowTheSecondArgument) {
    const ParameterCase cases[] = {
        {L"C:\\p\\pkg.exe Vetrago.exe /x /y", {L"C:\\p\\pkg.exe", L"Vetrago.exe", L"/x", L"/y"}, L"/x /y"},
        // Blanks trimmed at both ends; each pair inside becomes one, in one pass.
        {L"pkg.exe prog.exe   /x    /y  ", {L"pkg.exe", L"prog.exe", L"/x", L"/y"}, L"/x  /y"},
        {L"pkg.exe prog.exe /a   /b", {L"pkg.exe", L"prog.exe", L"/a", L"/b"}, L"/a  /b"},
        {L"pkg.exe   prog.exe /x", {L"pkg.exe", L"prog.exe", L"/x"}, L"/x"},
        // Quotes of the raw command line stay as they were.
        {L"\"C:\\a b\\pkg.exe\" prog.exe \"/p=a b\"", {L"C:\\a b\\pkg.exe", L"prog.exe", L"/p=a b"},
         L"\"/p=a b\""},
        // A quoted program whose name has a blank near its end.
        {L"\"C:\\pkg.exe\" \"a b\" /x", {L"C:\\pkg.exe", L"a b", L"/x"}, L"/x"},
        {L"\"C:\\pkg.exe\" \"C:\\Tools\\x y.exe\" /q", {L"C:\\pkg.exe", L"C:\\Tools\\x y.exe", L"/q"}, L"/q"},
        {L"pkg.exe pr\\\"o g\\\".exe /x", {L"pkg.exe", L"pr\"o", L"g\".exe", L"/x"}, L"g\\\".exe /x"},
        // No blank behind argument 1: the arguments, each followed by a blank.
        {L"pkg.exe prog.exe\t/x\t/y", {L"pkg.exe", L"prog.exe", L"/x", L"/y"}, L"/x /y "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw: " << testing::PrintToString(std::wstring(c.raw)));
        EXPECT_EQ(CommandModeParameters(c.raw, c.args), c.expected);
    }
}

TEST(CommandModeTest, TwoOrMoreArgumentsMakeCommandMode) {
    EXPECT_FALSE(ostrel::IsCommandMode({L"pkg.exe"}));
    EXPECT_FALSE(ostrel::IsCommandMode({L"pkg.exe", L"ignored"}));
    EXPECT_TRUE(ostrel::IsCommandMode({L"pkg.exe", L"prog.exe", L"/x"}));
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
    EXPECT_EQ(ostrel::PackageModeParameters(L"C:\\Users\\A B\\Temp\\unpack.log"),
              L"/c run.bat > \"C:\\Users\\A B\\Temp\\unpack.log.txt\"");
}

TEST(PackageModeTest, InterpreterByFullPath) {
    struct Case {
        bool preVista;
        bool wow64;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {false, true, L"C:\\Windows\\sysnative\\cmd.exe"},
        {false, false, L"C:\\Windows\\system32\\cmd.exe"},
        {true, true, L"C:\\Windows\\system32\\cmd.exe"},
        {true, false, L"C:\\Windows\\system32\\cmd.exe"},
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
        {L"Vetrago.exe", L"C:\\T\\unpack\\Vetrago.exe"},
        {L"msiexec", L"C:\\W\\system32\\msiexec.exe"},
        {L"cmd.exe", L"C:\\W\\system32\\cmd.exe"},
        // Found neither in the package nor in System32: the package's folder, the
        // current folder and the search path are never asked.
        {L"planted.exe", L""},
        {L"planted", L""},
        {L"", L""},
        // A name with a folder part names its file itself.
        {L"D:\\tools\\x.exe", L"D:\\tools\\x.exe"},
        {L"sub\\x.exe", L"sub\\x.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::QualifyProgram(c.name, L"C:\\T\\unpack\\", L"C:\\W\\system32", StandInIsFile), c.expected)
            << testing::PrintToString(std::wstring(c.name));
}

} // namespace
