#include "unattended_ui.h"

namespace zivo {

bool IsWindowStationVisible() {
    HWINSTA hStation = ::GetProcessWindowStation();
    if (hStation == nullptr) return false;
    USEROBJECTFLAGS flags = {};
    DWORD cbNeeded = 0;
    if (!::GetUserObjectInformationW(hStation, UOI_FLAGS, &flags, sizeof(flags), &cbNeeded))
        return false;
    return StationFlagsVisible(flags.dwFlags);
}

BoxPresentation ChooseBoxPresentation(bool bStationVisible, bool bMayBeUnattended) {
    if (!bStationVisible) return BoxPresentation::Skip;
    return bMayBeUnattended ? BoxPresentation::ShowTimeLimit : BoxPresentation::Show;
}

namespace {

// One box at a time per thread: the timer callback finds what to do here.
thread_local int t_nTimeoutAnswer = 0;
thread_local bool t_bTimedOut = false;

BOOL CALLBACK EndBoxOfThread(HWND hwnd, LPARAM) {
    wchar_t szClass[16] = {};
    // The standard dialog class: the message box itself.
    if (::GetClassNameW(hwnd, szClass, 16) > 0 && ::lstrcmpW(szClass, L"#32770") == 0) {
        t_bTimedOut = true;
        ::EndDialog(hwnd, t_nTimeoutAnswer);
        return FALSE;
    }
    return TRUE;
}

void CALLBACK BoxTimer(HWND, UINT, UINT_PTR idEvent, DWORD) {
    ::KillTimer(nullptr, idEvent);
    ::EnumThreadWindows(::GetCurrentThreadId(), EndBoxOfThread, 0);
}

}  // namespace

int MessageBoxWithTimeout(const wchar_t* pszText, const wchar_t* pszCaption, UINT uType,
                          DWORD dwTimeoutMs, int nTimeoutAnswer, bool* pbTimedOut) {
    t_nTimeoutAnswer = nTimeoutAnswer;
    t_bTimedOut = false;
    // A thread timer: the box's own message loop delivers it.
    const UINT_PTR idTimer =
        dwTimeoutMs == INFINITE ? 0 : ::SetTimer(nullptr, 0, dwTimeoutMs, BoxTimer);
    const int nAnswer = ::MessageBoxW(nullptr, pszText, pszCaption, uType);
    if (idTimer != 0) ::KillTimer(nullptr, idTimer);
    if (pbTimedOut) *pbTimedOut = t_bTimedOut;
    return nAnswer <= 0 ? -1 : nAnswer;
}

}  // namespace zivo
