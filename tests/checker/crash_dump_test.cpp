#include <gtest/gtest.h>

#include <regex>

#include "checker_test_env.h"
#include "base/crash_dump.h"

namespace {

using checker_test::CPrivateTemp;

using zivo_test::FilesIn;

TEST(CrashDump, FileNameFromPrefixTimeAndProcess) {
    SYSTEMTIME time = {};
    time.wYear = 2021;
    time.wMonth = 5;
    time.wDay = 27;
    time.wHour = 8;
    time.wMinute = 45;
    time.wSecond = 23;
    EXPECT_EQ(FormatDumpFileName(L"C:\\Temp", L"Vetra_3.46.9.7603", time, 4711),
              L"C:\\Temp\\Vetra_3.46.9.7603_20210527_08_45_23_4711.dmp");
}

TEST(CrashDump, CrashWritesNamedDumpIntoTemporaryFolder) {
    struct Case {
        const wchar_t* argument;
        DWORD exitCode;
    };
    // A structured exception, and a C++ exception that ends in std::terminate: both
    // leave a dump and end without a message box, with a code that is not 0.
    for (const Case& c : {Case{.argument = L"", .exitCode = static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
                          Case{.argument = L" bad_alloc", .exitCode = kUncaughtCppExceptionCode}}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.argument)));
    CPrivateTemp temp;
    zivo_test::CChildProcess probe;
    ASSERT_TRUE(probe.Start(L"\"" + zivo_test::BuildPath(L"tests/checker/vetrago_crash_probe.exe") + L"\"" + c.argument));
    DWORD exitCode = 0;
    ASSERT_TRUE(probe.Wait(60000, &exitCode)) << "the probe did not end (a message box?)";
    EXPECT_EQ(exitCode, c.exitCode);

    const auto files = FilesIn(temp.Path());
    ASSERT_EQ(files.size(), 1u);
    std::string name;
    for (wchar_t c : files[0]) name += static_cast<char>(c);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        name, match, std::regex(R"(Vetra_3\.46\.9\.7603_(\d{4})(\d\d)(\d\d)_\d\d_\d\d_\d\d_(\d+)\.dmp)")))
        << name;
    EXPECT_EQ(std::stoul(match[4]), probe.Id());
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    EXPECT_EQ(std::stoi(match[1]), now.wYear);

    const std::string dump = zivo_test::ReadFileBytes(temp.Path() + L"\\" + files[0]);
    ASSERT_GT(dump.size(), 4u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    }
}

TEST(CrashDump, ExplicitPathAndMissingFolder) {
    CPrivateTemp temp;
    const std::wstring path = temp.Path() + L"\\explicit.dmp";
    WriteMiniDump(nullptr, path);
    EXPECT_EQ(zivo_test::ReadFileBytes(path).substr(0, 4), "MDMP");
    // A file that cannot be created is no dump and no crash.
    WriteMiniDump(nullptr, temp.Path() + L"\\no\\such\\folder\\x.dmp");
    EXPECT_EQ(FilesIn(temp.Path()).size(), 1u);
}

} // namespace

namespace {

// A dump holds the process's memory: a hard link at its name is replaced, never
// written through.
TEST(CrashDump, HardLinkAtTheDumpsNameIsReplacedNotWrittenThrough) {
    CPrivateTemp temp;
    const std::wstring victim = temp.Path() + L"\\victim.txt";
    const std::wstring path = temp.Path() + L"\\linked.dmp";
    ASSERT_TRUE(checker_test::WriteTextFile(victim, "theirs"));
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr));
    WriteMiniDump(nullptr, path);
    EXPECT_EQ(zivo_test::ReadFileBytes(victim), "theirs");
    EXPECT_EQ(zivo_test::ReadFileBytes(path).substr(0, 4), "MDMP");
}

} // namespace
