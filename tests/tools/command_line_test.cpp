// The command line of ostrel-pack.
#include <gtest/gtest.h>

#include "command_line.h"

using namespace ostrel_pack;
namespace fs = std::filesystem;

namespace {

// Bundles ParseCommandLine's result with both of its output arguments, so one call can be checked
// in a single expression.
struct Parsed {
    bool ok;
    CommandLine line;
    std::string error;
};

Parsed Parse(std::vector<std::string> args) {
    Parsed parsed;
    parsed.ok = ParseCommandLine(args, parsed.line, parsed.error);
    return parsed;
}

} // namespace

// The option values can be separate words or joined with "=", options and files can come in any
// order, and "--" ends the options. All three spellings must give the same result.
TEST(CommandLine, Build) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"build", "--launcher", "Ostrel.exe", "--out", "pkg.exe", "setup.msi", "run.bat"},
             {"build", "setup.msi", "--out=pkg.exe", "--launcher=Ostrel.exe", "run.bat"},
             {"build", "--out", "pkg.exe", "--launcher", "Ostrel.exe", "--", "setup.msi", "run.bat"}}) {
        Parsed p = Parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(Command::Build, p.line.command);
        EXPECT_EQ(fs::path("Ostrel.exe"), p.line.build.launcher);
        EXPECT_EQ(fs::path("pkg.exe"), p.line.build.out);
        EXPECT_EQ((std::vector<fs::path>{"setup.msi", "run.bat"}), p.line.build.files);
        EXPECT_FALSE(p.line.quiet);
    }
    // --quiet anywhere among the options; after "--" it is a file name.
    for (const auto& [args, quiet, files] : std::vector<std::tuple<std::vector<std::string>, bool, size_t>>{
             {{"build", "--quiet", "--launcher", "L.exe", "--out", "p.exe", "a"}, true, 1},
             {{"build", "--launcher", "L.exe", "--out", "p.exe", "a", "--quiet"}, true, 1},
             {{"build", "--launcher", "L.exe", "--out", "p.exe", "--", "a", "--quiet"}, false, 2}}) {
        Parsed p = Parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(quiet, p.line.quiet) << args.back();
        EXPECT_EQ(files, p.line.build.files.size()) << args.back();
    }
    // After "--" a name that starts with a dash is taken as a file, not as an option.
    Parsed dashName = Parse({"build", "--launcher", "L.exe", "--out", "p.exe", "--", "-x.txt"});
    ASSERT_TRUE(dashName.ok) << dashName.error;
    EXPECT_EQ(fs::path("-x.txt"), dashName.line.build.files.at(0));
}

TEST(CommandLine, Readers) {
    Parsed list = Parse({"list", "pkg.exe"});
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(Command::List, list.line.command);
    EXPECT_EQ(fs::path("pkg.exe"), list.line.package);

    // With no DIR given, extract uses "." as its folder.
    Parsed extractHere = Parse({"extract", "pkg.exe"});
    ASSERT_TRUE(extractHere.ok);
    EXPECT_EQ(fs::path("."), extractHere.line.dir);
    Parsed extractTo = Parse({"extract", "pkg.exe", "out dir"});
    ASSERT_TRUE(extractTo.ok);
    EXPECT_EQ(Command::Extract, extractTo.line.command);
    EXPECT_EQ(fs::path("out dir"), extractTo.line.dir);
    EXPECT_EQ(Command::Verify, Parse({"verify", "pkg.exe"}).line.command);
}

// Help is chosen even when the other words would be a usage error: "extract a b c" alone fails in
// UsageErrors.
TEST(CommandLine, HelpWinsAnywhere) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"build", "--help"}, {"extract", "a", "b", "c", "-h"}}) {
        Parsed p = Parse(args);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(Command::Help, p.line.command);
    }
    EXPECT_EQ(Command::Version, Parse({"--version"}).line.command);
}

TEST(CommandLine, SlashQuestionIsHelpOnWindowsOnly) {
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    struct Case { std::vector<std::string> args; bool help; };
    const Case cases[] = {
        {.args = {"/?"}, .help = windows},
        {.args = {"build", "/?"}, .help = windows},
        {.args = {"list", "/?"}, .help = windows},
        // After "--" it is an operand everywhere.
        {.args = {"list", "--", "/?"}, .help = false},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        // On other systems "/?" may be an operand or an error; this only requires that it is not
        // taken as help.
        EXPECT_EQ(c.help, p.ok && p.line.command == Command::Help) << c.args.back() << " " << p.error;
    }
}

// An empty "--launcher=" fails like a missing value. An unknown option is reported before the
// missing --out and FILE. --quiet is accepted only by build, and only without a value.
TEST(CommandLine, UsageErrors) {
    struct Case { std::vector<std::string> args; const char* error; };
    const Case cases[] = {
        {.args = {}, .error = "no command given"},
        {.args = {"pack", "x"}, .error = "unknown command pack"},
        {.args = {"build", "--out", "p.exe", "a"}, .error = "build needs --launcher"},
        {.args = {"build", "--launcher", "L.exe", "a"}, .error = "build needs --out"},
        {.args = {"build", "--launcher", "L.exe", "--out", "p.exe"}, .error = "build needs at least one FILE"},
        {.args = {"build", "--launcher"}, .error = "--launcher needs a file name"},
        {.args = {"build", "--launcher=", "--out", "p", "a"}, .error = "--launcher needs a file name"},
        {.args = {"build", "--launcher", "a", "--launcher", "b", "--out", "p", "x"}, .error = "--launcher given twice"},
        {.args = {"build", "--lancher", "L.exe"}, .error = "unknown option --lancher"},
        {.args = {"list"}, .error = "list takes one PACKAGE"},
        {.args = {"list", "a", "b"}, .error = "list takes one PACKAGE"},
        {.args = {"verify", "-v", "a"}, .error = "unknown option -v"},
        {.args = {"list", "--quiet", "a"}, .error = "unknown option --quiet"},
        {.args = {"build", "--quiet=yes", "--launcher", "L", "--out", "p", "a"}, .error = "unknown option --quiet=yes"},
        {.args = {"extract", "a", "b", "c"}, .error = "extract takes PACKAGE and an optional DIR"},
        {.args = {"--version", "x"}, .error = "--version takes no arguments"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(c.error, p.error);
    }
}
