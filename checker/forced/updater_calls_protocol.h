#pragma once
// The updater library's calls run in a child process, so that a library that
// crashes or never returns cannot take the removal with it. The child is this
// program again, with an internal first token and the two names hex-encoded
// (no text from the registry can end an argument or add one); its exit code
// tells the parent what happened.
#include <windows.h>

#include <string>

#include "base/process_launch.h"

// The first token of the child's command line. User options start with "/" or
// "-", so none reads like it.
inline constexpr wchar_t kUpdaterCallsSwitch[] = L"::updater-calls";

// How long the parent waits for the child.
inline constexpr DWORD kUpdaterCallsLimitMs = 2 * 60 * 1000;

// The child's own exit codes. Any other code comes from the library: an
// exception code when it crashed.
enum UpdaterCallsExit : DWORD {
    UPDATER_CALLS_MADE = 0x4E4B0001,             // loaded, both entry points called
    UPDATER_CALLS_NO_INSTALL_PATH = 0x4E4B0002,  // the updater's folder is not recorded
    UPDATER_CALLS_NOT_LOADED = 0x4E4B0003,       // library missing or lacking an entry point
    UPDATER_CALLS_BAD_ARGUMENTS = 0x4E4B0004,    // the command line is not one the parent writes
};

// "::updater-calls x<name> x<product>", each UTF-16 unit of a name as four
// upper-case hexadecimal digits.
std::wstring BuildUpdaterCallsArguments(const std::wstring& strName, const std::wstring& strProduct);
// Whether a command tail (the text after the program name) asks for the child's run.
bool IsUpdaterCallsCommand(const wchar_t* pszTail);
// The two names back; false for any text BuildUpdaterCallsArguments does not write.
bool ParseUpdaterCallsArguments(const std::wstring& strTail, std::wstring& strName,
                                std::wstring& strProduct);

// What the parent makes of the child's run.
enum class UpdaterCallsOutcome {
    Made,
    NoInstallPath,
    NotLoaded,
    BadArguments,
    NotStarted,
    TimedOut,  // ended by the parent
    Crashed,   // ended with an exception code
    OtherExit, // ended with a code of neither kind
};
UpdaterCallsOutcome JudgeUpdaterCalls(const SBoundedRun& run);
// Whether the updater's uninstaller runs afterwards: only once the library was
// found and loaded, whatever its calls then did.
bool UpdaterUninstallerRunsAfter(UpdaterCallsOutcome outcome);
