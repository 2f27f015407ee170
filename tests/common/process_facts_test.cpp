// Facts read of a real process: its times and its image's file name, also after
// it has ended, and nothing for an id no process has.
#include <gtest/gtest.h>

#include <windows.h>

#include "handles.h"
#include "module_info.h"
#include "process_facts.h"

namespace {

ULONGLONG Now() {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

TEST(ProcessFacts, TimesAndImageOfAChildBeforeAndAfterItEnds) {
    const std::wstring self = GetModulePath();
    ASSERT_FALSE(self.empty());
    std::wstring commandLine = L"\"" + self + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const ULONGLONG before = Now();
    ASSERT_TRUE(::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &info));
    const zivo::CHandle child(info.hProcess);
    const zivo::CHandle thread(info.hThread);

    const zivo::ProcessTimes running = zivo::ReadProcessTimes(child.Get());
    EXPECT_GE(running.ullCreation, before - 10'000'000);  // clocks may differ by a tick
    EXPECT_LE(running.ullCreation, Now());
    EXPECT_EQ(running.ullExit, 0u);
    EXPECT_EQ(zivo::ProcessCreationTime(info.dwProcessId), running.ullCreation);
    std::wstring exeName = self;
    exeName.erase(0, exeName.find_last_of(L'\\') + 1);
    EXPECT_EQ(zivo::ProcessImageFileName(child.Get()), exeName);

    ::TerminateProcess(child.Get(), 0);
    ASSERT_EQ(::WaitForSingleObject(child.Get(), 10000), WAIT_OBJECT_0);
    const zivo::ProcessTimes ended = zivo::ReadProcessTimes(child.Get());
    EXPECT_EQ(ended.ullCreation, running.ullCreation);
    EXPECT_GE(ended.ullExit, ended.ullCreation);
    // Read through the handle of an ended process, as the uninstaller's are.
    EXPECT_EQ(zivo::ProcessImageFileName(child.Get()), exeName);
}

TEST(ProcessFacts, NothingForWhatCannotBeOpened) {
    EXPECT_EQ(zivo::ProcessCreationTime(0xFFFFFFF0), 0u);  // no process has that id
    EXPECT_EQ(zivo::ReadProcessTimes(nullptr).ullCreation, 0u);
    EXPECT_EQ(zivo::ProcessImageFileName(nullptr), L"");
}

} // namespace
