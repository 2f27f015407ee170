// The launcher's crash handling in a probe that installs it as start-up does and
// then faults: a dump beside the log, one log line, and the exception's code as the
// process's exit code, without a box or the system's debugger.
#include <gtest/gtest.h>

#include <regex>

#include "crash_filter.h"
#include "launcher_test_env.h"

namespace {

using zivo_test::FilesIn;

TEST(LauncherCrash, DumpBesideTheLogOneLineAndTheExceptionsCode) {
    struct Case {
        const wchar_t* argument;
        DWORD exitCode;
    };
    for (const Case& c : {Case{.argument = L"", .exitCode = static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
                          Case{.argument = L" throw", .exitCode = ostrel::kUncaughtCppException}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.argument)));
        launcher_test::CPrivateTemp temp;
        zivo_test::CChildProcess probe;
        ASSERT_TRUE(probe.Start(L"\"" + zivo_test::BuildPath(L"tests/launcher/ostrel_crash_probe.exe") + L"\"" +
                                c.argument));
        DWORD exitCode = 0;
        ASSERT_TRUE(probe.Wait(60000, &exitCode)) << "the probe did not end (a box or the debugger?)";
        EXPECT_EQ(exitCode, c.exitCode);

        std::wstring dump;
        for (const auto& name : FilesIn(temp.Path()))
            if (name != L"unpack.log") dump = name;
        const std::wregex form(LR"(unpack_3\.46\.9\.7603_(\d{4})\d{4}_\d\d_\d\d_\d\d_(\d+)\.dmp)");
        std::wsmatch match;
        ASSERT_TRUE(std::regex_match(dump, match, form)) << testing::PrintToString(dump);
        EXPECT_EQ(std::stoul(match[2].str()), probe.Id());
        EXPECT_EQ(zivo_test::ReadFileBytes(temp.Path() + L"\\" + dump).substr(0, 4), "MDMP");

        wchar_t code[16] = {};
        swprintf(code, 16, L"0x%08lX", c.exitCode);
        EXPECT_EQ(launcher_test::LogMessages(temp.LogPath()),
                  (std::vector<std::wstring>{L"[Ostrel::CrashFilter] Unhandled exception " + std::wstring(code) +
                                             L", dump written:" + temp.Path() + L"\\" + dump}));
    }
}

} // namespace
