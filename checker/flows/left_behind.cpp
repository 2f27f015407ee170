/*
 * Sorts the processes seen after an uninstaller ended into ones to wait for without limit, for a
 * bounded time, or not at all. It then turns one such look into a verdict: wait, done, or give up
 * with the processes abandoned.
 */
#include "flows/left_behind.h"

#include "text.h"

namespace {

bool BornInTheUninstallersLife(ULONGLONG ullCreation, const SUninstallerFacts& uninstaller) {
    if (ullCreation == 0 || ullCreation < uninstaller.ullCreationTime) return false;
    // An unknown exit time lets any child created from the start on count: with creation 100 and
    // exit 200, a process created at 150 counts and one at 250 does not.
    return uninstaller.ullExitTime == 0 || ullCreation <= uninstaller.ullExitTime;
}

} // namespace

LeftBehindWait LeftBehindWaitFor(const zivo::ProcessEntry& process, const SUninstallerFacts& uninstaller) {
    if (process.dwParentId != uninstaller.dwProcessId || process.dwProcessId == uninstaller.dwProcessId ||
        !BornInTheUninstallersLife(process.ullCreationTime, uninstaller))
        return LeftBehindWait::None;
    const bool copy = !uninstaller.strExeName.empty() &&
                      zivo::SameTextNoCase(process.strExeName, uninstaller.strExeName);
    if (copy || zivo::SameTextNoCase(process.strExeName, L"msiexec.exe")) return LeftBehindWait::Unlimited;
    return LeftBehindWait::Bounded;
}

SLeftBehindVerdict JudgeLeftBehind(const std::vector<zivo::ProcessEntry>& processes,
                                   const SUninstallerFacts& uninstaller, ULONGLONG ullElapsedMs,
                                   ULONGLONG ullLimitMs) {
    SLeftBehindVerdict verdict;
    bool unlimited = false;
    for (const zivo::ProcessEntry& process : processes) {
        switch (LeftBehindWaitFor(process, uninstaller)) {
        case LeftBehindWait::Unlimited: unlimited = true; break;
        case LeftBehindWait::Bounded: verdict.abandoned.push_back(process); break;
        case LeftBehindWait::None: break;
        }
    }
    // Waiting clears the list, so only GiveUp carries it; once elapsed equals the limit, bounded
    // children are given up.
    if (unlimited || (!verdict.abandoned.empty() && ullElapsedMs < ullLimitMs)) {
        verdict.step = LeftBehindStep::Wait;
        verdict.abandoned.clear();
    } else {
        verdict.step = verdict.abandoned.empty() ? LeftBehindStep::Done : LeftBehindStep::GiveUp;
    }
    return verdict;
}
