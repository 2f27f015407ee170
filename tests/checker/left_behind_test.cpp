// Which processes an ended uninstaller left behind are waited for, and for how long.
#include <gtest/gtest.h>

#include "flows/left_behind.h"

namespace {

using zivo::ProcessEntry;
using W = LeftBehindWait;

// The uninstaller ran from time 1000 to 5000 with id 40.
const SUninstallerFacts kUninstaller = {
    .dwProcessId = 40, .ullCreationTime = 1000, .ullExitTime = 5000, .strExeName = L"Setup.exe"};

// Each row builds one process entry and asks LeftBehindWaitFor how long to wait for it. Rows with
// parent 40 created from 1000 to 5000, both ends included, get Bounded. Creation at 999 or 5001
// gives None, because the id 40 then belonged to another process. A name equal to the
// uninstaller's, ignoring case, or msiexec gives Unlimited. "mysetup.exe" stays Bounded, so only
// the whole name counts as a copy.
TEST(LeftBehind, WhichProcessCountsAndHowLong) {
    // With ullExitTime 0 the upper bound is dropped: a child created at 9000 still counts.
    const SUninstallerFacts noExitTime = {
        .dwProcessId = 40, .ullCreationTime = 1000, .ullExitTime = 0, .strExeName = L"Setup.exe"};
    // With an empty uninstaller name, an empty process name must not be taken as a copy.
    const SUninstallerFacts noName = {
        .dwProcessId = 40, .ullCreationTime = 1000, .ullExitTime = 5000, .strExeName = L""};
    const struct {
        const char* what;
        DWORD pid, parent;
        const wchar_t* exe;
        ULONGLONG created;
        const SUninstallerFacts* uninstaller;
        W wait;
    } cases[] = {
        {"a child it started", 50, 40, L"tray.exe", 2000, &kUninstaller, W::Bounded},
        {"started the moment it started", 50, 40, L"tray.exe", 1000, &kUninstaller, W::Bounded},
        {"started the moment it ended", 50, 40, L"tray.exe", 5000, &kUninstaller, W::Bounded},
        {"its copy", 51, 40, L"setup.EXE", 2000, &kUninstaller, W::Unlimited},
        {"Windows Installer", 52, 40, L"MsiExec.exe", 2000, &kUninstaller, W::Unlimited},
        {"another parent", 53, 41, L"setup.exe", 2000, &kUninstaller, W::None},
        {"an older process whose parent had the id", 54, 40, L"explorer.exe", 999, &kUninstaller, W::None},
        {"a newer process whose parent got the id", 55, 40, L"setup.exe", 5001, &kUninstaller, W::None},
        {"one that could not be opened", 56, 40, L"msiexec.exe", 0, &kUninstaller, W::None},
        {"the id itself, naming itself", 40, 40, L"setup.exe", 2000, &kUninstaller, W::None},
        {"a name that only contains the uninstaller's", 57, 40, L"mysetup.exe", 2000, &kUninstaller, W::Bounded},
        {"no exit time known: no upper bound", 58, 40, L"tray.exe", 9000, &noExitTime, W::Bounded},
        {"uninstaller's name unknown: no copy", 59, 40, L"", 2000, &noName, W::Bounded},
    };
    for (const auto& c : cases) {
        const ProcessEntry process = {c.pid, c.parent, c.exe, c.created};
        // The row's text names the failing case.
        EXPECT_EQ(LeftBehindWaitFor(process, *c.uninstaller), c.wait) << c.what;
    }
}

// JudgeLeftBehind over one snapshot gives Done when no entry is waited for. It gives Wait while
// any Unlimited entry remains, at any elapsed time, or while Bounded ones remain below the limit.
// It gives GiveUp once elapsed reaches the limit. For GiveUp it lists the Bounded entries in input
// order: {tray, stranger, helper} at 600000 gives {60, 61}. The stranger, created at 10 before the
// uninstaller started, is dropped.
TEST(LeftBehind, StepsOverOneLook) {
    const ProcessEntry copy = {51, 40, L"setup.exe", 2000};
    const ProcessEntry installer = {52, 40, L"msiexec.exe", 2000};
    const ProcessEntry tray = {60, 40, L"tray.exe", 3000};
    const ProcessEntry helper = {61, 40, L"helper.exe", 4000};
    const ProcessEntry stranger = {70, 40, L"explorer.exe", 10};
    const struct {
        const char* what;
        std::vector<ProcessEntry> processes;
        ULONGLONG elapsedMs;
        LeftBehindStep step;
        std::vector<DWORD> abandoned;
    } cases[] = {
        {"nothing left", {}, 0, LeftBehindStep::Done, {}},
        {"only strangers", {stranger}, 0, LeftBehindStep::Done, {}},
        {"a copy, long after", {copy, tray}, 3'600'000, LeftBehindStep::Wait, {}},
        {"Windows Installer, long after", {installer}, 3'600'000, LeftBehindStep::Wait, {}},
        {"others within the limit", {tray, helper, stranger}, 599'999, LeftBehindStep::Wait, {}},
        {"others at the limit", {tray, stranger, helper}, 600'000, LeftBehindStep::GiveUp, {60, 61}},
        {"the copy gone after the limit", {tray}, 700'000, LeftBehindStep::GiveUp, {60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the limit in milliseconds, so 599999 still waits and 600000 gives
        // up.
        const SLeftBehindVerdict verdict = JudgeLeftBehind(c.processes, kUninstaller, c.elapsedMs, 600'000);
        EXPECT_EQ(verdict.step, c.step);
        std::vector<DWORD> ids;
        // Only the ids are compared, not whole entries.
        for (const auto& p : verdict.abandoned) ids.push_back(p.dwProcessId);
        EXPECT_EQ(ids, c.abandoned);
    }
}

} // namespace
