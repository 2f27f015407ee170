/*
 * Maps installer exit codes and failed starts or writes to RunOutcome codes and words, and turns
 * an outcome into a plan run's result text.
 */
#include "base/run_outcome.h"

#include <cwchar>

bool IsInstallSuccess(DWORD dwCode) {
    return dwCode == ERROR_SUCCESS || dwCode == ERROR_SUCCESS_REBOOT_REQUIRED ||
           dwCode == ERROR_SUCCESS_REBOOT_INITIATED;
}

RunOutcome InstallerOutcome(DWORD dwInstallerExitCode) {
    switch (dwInstallerExitCode) {
    case ERROR_SUCCESS: return Outcome(dwInstallerExitCode, L"installed");
    case ERROR_SUCCESS_REBOOT_REQUIRED: return Outcome(dwInstallerExitCode, L"installed, a restart is needed");
    case ERROR_SUCCESS_REBOOT_INITIATED: return Outcome(dwInstallerExitCode, L"installed, a restart was started");
    default: return Outcome(dwInstallerExitCode, L"the installer failed");
    }
}

RunOutcome InstallerNotStarted(DWORD dwStartError) {
    // A start that reports ERROR_SUCCESS as its error still gets 1631, so a failed start is never
    // read as a success.
    return Outcome(dwStartError != ERROR_SUCCESS ? dwStartError : kOutcomeInstallerNotStarted,
                   L"the installer could not be started");
}

RunOutcome PlanNotWritten(bool bFileMade, DWORD dwWriteError) {
    // The write's error is used only when a file was made and that error is nonzero; every other
    // case gives 82.
    return Outcome(bFileMade && dwWriteError != ERROR_SUCCESS ? dwWriteError : kOutcomePlanNotMade, L"not written");
}

std::wstring PlanResultWords(const RunOutcome& outcome) {
    // Matching the words as well as the code picks out outcomes made by InstallerOutcome: {3010,
    // its restart words} gives "plan: install", while {0, other words} gives "plan: " and those
    // words.
    if (IsInstallSuccess(outcome.dwCode) && wcscmp(outcome.pszWhat, InstallerOutcome(outcome.dwCode).pszWhat) == 0)
        return L"plan: install";
    return std::wstring(L"plan: ") + outcome.pszWhat;
}
