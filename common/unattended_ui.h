#pragma once
// Boxes and dialogs in runs nobody may be watching. Management tools run packages
// as SYSTEM in session 0 or on a service's window station, where a window is never
// seen and would wait for ever; a silent run on a visible desktop may still be
// unattended. Both programs decide through these rules.
#include <windows.h>

namespace zivo {

// Whether windows of this process can be seen: the window station carries
// WSF_VISIBLE (the interactive one). False when the question cannot be asked.
bool IsWindowStationVisible();

// The station's flags as the system gives them (tests: any value).
inline bool StationFlagsVisible(DWORD dwFlags) { return (dwFlags & WSF_VISIBLE) != 0; }

enum class BoxPresentation {
    Show,           // someone can see it and is expected to answer
    ShowTimeLimit,  // someone may see it; it answers itself after the time limit
    Skip,           // nobody can see it: the answer that changes nothing is taken at once
};

// A box is skipped where nobody can see it; shown with a time limit in a run that
// may be unattended (a silent run, or before the command line has been read).
BoxPresentation ChooseBoxPresentation(bool bStationVisible, bool bMayBeUnattended);

// How long a box of a possibly unattended run waits for an answer.
inline constexpr DWORD kUnattendedBoxTimeoutMs = 5 * 60 * 1000;

// A message box that closes itself after dwTimeoutMs (INFINITE: never) with
// nTimeoutAnswer; *pbTimedOut tells whether it did. The box belongs to the calling
// thread, whose timer closes it. -1 when no box could be shown.
int MessageBoxWithTimeout(const wchar_t* pszText, const wchar_t* pszCaption, UINT uType,
                          DWORD dwTimeoutMs, int nTimeoutAnswer, bool* pbTimedOut);

}  // namespace zivo
