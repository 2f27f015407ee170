#pragma once
// The launcher's message boxes (another installation runs; the disk is too full).
// Both come before the command line is read, so every run may be unattended:
// where nobody can see the window station no box is shown, elsewhere it closes
// itself after the time limit with its only answer. Either is logged.
#include <windows.h>

#include <string>

namespace ostrel {

// What decides how a box is shown. Under Wine the station is always visible and a
// box without a display returns at once, so tests put their own answers here.
struct BoxSurroundings {
    bool (*pfnIsStationVisible)();  // whether anyone can see this process's windows
    DWORD dwTimeoutMs;              // how long a box waits for its answer
};

// Null restores the system's: the station's own flag and the unattended time limit.
void SetBoxSurroundings(const BoxSurroundings* pSurroundings);

enum class BoxEnd {
    Answered,      // someone closed it
    ClosedItself,  // nobody answered within the time limit
    Skipped,       // nobody could see it: not shown
    NotShown,      // the system could not show it
};

// An OK box. The log line of a skipped or self-closed box carries pszTag and names
// the box by pszBox.
BoxEnd ShowNoticeBox(const wchar_t* pszTag, const wchar_t* pszBox, const std::wstring& strText,
                     const std::wstring& strCaption, UINT uIcon);

} // namespace ostrel
