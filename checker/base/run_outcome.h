#pragma once
// How a run ended, as the exit code a management tool judges the machine by, and
// the words the check log's last line gives it. Windows Installer's own code where
// its meaning fits exactly (the installer's code itself when the install ran),
// otherwise the Win32 error code of the cause; no code that could be read as an
// installer code of another meaning.
#include <windows.h>

#include <string>

struct RunOutcome {
    DWORD dwCode = ERROR_SUCCESS;
    const wchar_t* pszWhat = L"";  // a static text
};

// Codes the checker gives itself.
inline constexpr DWORD kOutcomeCancelled = ERROR_INSTALL_USEREXIT;          // 1602: 102/118 not confirmed
inline constexpr DWORD kOutcomeRemovalFailed = ERROR_INSTALL_FAILURE;       // 1603: nothing installed
inline constexpr DWORD kOutcomePackageInvalid = ERROR_INSTALL_PACKAGE_INVALID;  // 1620: setup.ini
inline constexpr DWORD kOutcomeNewerInstalled = ERROR_PRODUCT_VERSION;      // 1638: never a downgrade
inline constexpr DWORD kOutcomeNoGdiplus = ERROR_DLL_INIT_FAILED;           // 1114
inline constexpr DWORD kOutcomeNoMemory = ERROR_OUTOFMEMORY;                // 14
inline constexpr DWORD kOutcomeNoFlow = ERROR_INVALID_DATA;                 // 13: a status no flow takes
inline constexpr DWORD kOutcomeInstallerNotStarted = ERROR_CREATE_FAILED;   // 1631, when the start gives no error
inline constexpr DWORD kOutcomeUnknownOption = ERROR_INVALID_COMMAND_LINE;  // 1639: nothing done
inline constexpr DWORD kOutcomePlanNotMade = ERROR_CANNOT_MAKE;             // 82: no plan file could be made
inline constexpr DWORD kOutcomeUnknownDialog = ERROR_NOT_FOUND;             // 1168: a dialog id without a row

// What msiexec's exit code says about the install: success (with or without a
// restart) or a failure, the code passed on unchanged.
RunOutcome InstallerOutcome(DWORD dwInstallerExitCode);
// msiexec could not be started: the start's error, or kOutcomeInstallerNotStarted.
RunOutcome InstallerNotStarted(DWORD dwStartError);
// A plan run whose plan could not be written: the failed write's error when a file
// was made for it (112 for a full disk), else kOutcomePlanNotMade. Its product is
// the plan, so this replaces whatever the plan foresaw.
RunOutcome PlanNotWritten(bool bFileMade, DWORD dwWriteError);
// True for the codes that mean the product is installed.
bool IsInstallSuccess(DWORD dwCode);

// The words of a plan run's result line: "plan: install" where the run would
// install, otherwise "plan: " and what the run would end with.
std::wstring PlanResultWords(const RunOutcome& outcome);

inline RunOutcome Outcome(DWORD dwCode, const wchar_t* pszWhat) { return RunOutcome{dwCode, pszWhat}; }
