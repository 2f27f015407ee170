/*
 * Shows the launcher's OK boxes, choosing the presentation from whether anyone can see the window
 * station. g_surroundings holds the visibility test and the time limit. SetBoxSurroundings
 * replaces it, and each box copies it once at its start.
 */
#include "notice_box.h"

#include "unattended_ui.h"
#include "utility.h"

namespace ostrel {
namespace {

constexpr BoxSurroundings kSystemSurroundings = {zivo::IsWindowStationVisible, zivo::kUnattendedBoxTimeoutMs};
// Starts as the system's own test and limit, until SetBoxSurroundings swaps it.
BoxSurroundings g_surroundings = kSystemSurroundings;

// These boxes come before the command line is read: nobody may be watching.
constexpr bool kMayBeUnattended = true;

} // namespace

void SetBoxSurroundings(const BoxSurroundings* pSurroundings) {
    g_surroundings = pSurroundings != nullptr ? *pSurroundings : kSystemSurroundings;
}

BoxEnd ShowNoticeBox(const wchar_t* pszTag, const wchar_t* pszBox, const std::wstring& strText,
                     const std::wstring& strCaption, UINT uIcon) {
    const BoxSurroundings surroundings = g_surroundings;
    const zivo::BoxPresentation presentation =
        zivo::ChooseBoxPresentation(surroundings.pfnIsStationVisible(), kMayBeUnattended);
    if (presentation == zivo::BoxPresentation::Skip) {
        CUtility::WriteLog(L"[%s] Box skipped, nobody can see this window station: %s", pszTag, pszBox);
        return BoxEnd::Skipped;
    }
    const DWORD dwTimeoutMs =
        presentation == zivo::BoxPresentation::ShowTimeLimit ? surroundings.dwTimeoutMs : INFINITE;
    bool bTimedOut = false;
    const int nAnswer =
        zivo::MessageBoxWithTimeout(strText.c_str(), strCaption.c_str(), MB_OK | uIcon, dwTimeoutMs, IDOK, &bTimedOut);
    // A box that closed by itself is logged with the limit it waited.
    if (bTimedOut) {
        CUtility::WriteLog(L"[%s] Box closed itself after %lu ms, taken as OK: %s", pszTag, dwTimeoutMs, pszBox);
        return BoxEnd::ClosedItself;
    }
    // An answer of -1 means the system showed no box.
    return nAnswer == -1 ? BoxEnd::NotShown : BoxEnd::Answered;
}

} // namespace ostrel
