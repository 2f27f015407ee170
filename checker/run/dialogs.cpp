// The checker's modal dialogs: the window side of the dialog table. The templates
// are English only; every text the user sees comes from the string table of the
// user-interface language, which the system's resource lookup chooses.
#include "run/dialogs.h"

#include "checker_resource.h"
#include "handles.h"

#include <string>

namespace {

struct FontTraits {
    static HFONT Invalid() { return nullptr; }
    static bool IsValid(HFONT h) { return h != nullptr; }
    static void Close(HFONT h) { ::DeleteObject(h); }
};
using CFont = zivo::TUniqueHandle<HFONT, FontTraits>;

// What the dialog procedure needs besides the window. The checker shows one dialog
// at a time on its only thread, so the Show functions hand these over through a
// process-wide pointer that is set for exactly as long as the dialog runs.
struct CDialogParams {
    HINSTANCE m_hInstance = nullptr;
    UINT m_nCaptionId = IDS_CAPTION;
    DWORD m_dwTimeoutMs = INFINITE;
    CFont m_welcomeFont;  // dialog 102 only; created on first use, gone with the dialog
};
CDialogParams* g_pDialogParams = nullptr;

class CDialogParamsScope {
public:
    explicit CDialogParamsScope(CDialogParams* params) : m_previous(g_pDialogParams) {
        g_pDialogParams = params;
    }
    ~CDialogParamsScope() { g_pDialogParams = m_previous; }
    CDialogParamsScope(const CDialogParamsScope&) = delete;
    CDialogParamsScope& operator=(const CDialogParamsScope&) = delete;
private:
    CDialogParams* m_previous;
};

// Shown whatever the language: the package description could not be read.
const wchar_t kPackageErrorMessage[] =
    L"Can't get PRODUCTID and UPGRADEID from iss file.\nPlease check iss file again.";

// An empty text when the string is missing in every table.
std::wstring LoadResString(HINSTANCE hInstance, UINT nId) {
    // With a zero length the system hands out a read-only pointer into the table,
    // so no text is ever cut short.
    const wchar_t* pText = nullptr;
    const int nLength = LoadStringW(hInstance, nId, reinterpret_cast<LPWSTR>(&pText), 0);
    return nLength > 0 && pText ? std::wstring(pText, static_cast<size_t>(nLength)) : std::wstring();
}

void SetItemText(HWND hwnd, int nControlId, const std::wstring& text) {
    if (HWND hControl = GetDlgItem(hwnd, nControlId)) SetWindowTextW(hControl, text.c_str());
}

void PrepareOtherProduct(HWND hwnd, CDialogParams& params) {
    HWND hWelcome = GetDlgItem(hwnd, IDC_OTHER_WELCOME);
    if (!hWelcome) return;
    if (!params.m_welcomeFont) {
        LOGFONTW font = {};  // default height, weight and character set
        lstrcpynW(font.lfFaceName, L"Helvetica", LF_FACESIZE);
        params.m_welcomeFont.Reset(CreateFontIndirectW(&font));
    }
    SendMessageW(hWelcome, WM_SETFONT, reinterpret_cast<WPARAM>(params.m_welcomeFont.Get()), TRUE);
}

// The template of dialog 109 is laid out for a picture and a title; this dialog
// shows one fixed message above its button instead.
void PreparePackageError(HWND hwnd, CDialogParams&) {
    for (int nId : {IDC_PKGERR_MESSAGE, IDC_PKGERR_TITLE, IDC_PKGERR_PICTURE})
        if (HWND hControl = GetDlgItem(hwnd, nId)) ShowWindow(hControl, SW_HIDE);
    SetWindowPos(hwnd, nullptr, 0, 0, 300, 155, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (HWND hMessage = GetDlgItem(hwnd, IDC_PKGERR_MESSAGE)) {
        SetWindowTextW(hMessage, kPackageErrorMessage);
        ShowWindow(hMessage, SW_SHOW);
        MoveWindow(hMessage, 35, 20, 230, 40, TRUE);
    }
    if (HWND hButton = GetDlgItem(hwnd, IDCANCEL)) MoveWindow(hButton, 105, 75, 90, 30, TRUE);
}

// What a dialog needs beyond its row's texts, after them and before centring.
void Prepare(HWND hwnd, int nId, CDialogParams& params) {
    if (nId == IDD_OTHER_PRODUCT) PrepareOtherProduct(hwnd, params);
    if (nId == IDD_PACKAGE_ERROR) PreparePackageError(hwnd, params);
}

// Whole pixels; the size stays as it is.
void CentreOnDesktop(HWND hwnd) {
    RECT desktop = {}, window = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(hwnd, &window);
    const LONG nLeft = desktop.left + ((desktop.right - desktop.left) - (window.right - window.left)) / 2;
    const LONG nTop = desktop.top + ((desktop.bottom - desktop.top) - (window.bottom - window.top)) / 2;
    SetWindowPos(hwnd, nullptr, nLeft, nTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetModuleIcons(HWND hwnd, HINSTANCE hInstance) {
    // Shared icons belong to the module and need no clean-up.
    struct { WPARAM nKind; int nMetricX; int nMetricY; } sizes[] = {
        {ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
    for (const auto& size : sizes) {
        HANDLE hIcon = LoadImageW(hInstance, MAKEINTRESOURCEW(IDI_VETRAGO), IMAGE_ICON,
                                  GetSystemMetrics(size.nMetricX), GetSystemMetrics(size.nMetricY),
                                  LR_SHARED);
        if (hIcon) SendMessageW(hwnd, WM_SETICON, size.nKind, reinterpret_cast<LPARAM>(hIcon));
    }
}

void InitDialog(HWND hwnd, const SDialogRow& row, CDialogParams& params) {
    for (size_t i = 0; i < row.nTexts; ++i)
        SetItemText(hwnd, row.pTexts[i].nControlId, LoadResString(params.m_hInstance, row.pTexts[i].nStringId));
    Prepare(hwnd, row.nId, params);
    CentreOnDesktop(hwnd);
    SetWindowTextW(hwnd, LoadResString(params.m_hInstance, params.m_nCaptionId).c_str());
    SetModuleIcons(hwnd, params.m_hInstance);
}

// The timer of a dialog that answers itself.
constexpr UINT_PTR kTimeoutTimerId = 1;

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const auto* pRow = reinterpret_cast<const SDialogRow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (uMsg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        InitDialog(hwnd, *reinterpret_cast<const SDialogRow*>(lParam), *g_pDialogParams);
        if (g_pDialogParams->m_dwTimeoutMs != INFINITE)
            SetTimer(hwnd, kTimeoutTimerId, g_pDialogParams->m_dwTimeoutMs, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam != kTimeoutTimerId) return FALSE;
        KillTimer(hwnd, kTimeoutTimerId);
        EndDialog(hwnd, kDialogTimedOut);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(hwnd, 0);
        if (pRow && pRow->nId == IDD_PACKAGE_ERROR) DestroyWindow(hwnd);
        return TRUE;
    case WM_DESTROY:
        if (pRow && pRow->nId == IDD_OTHER_PRODUCT && g_pDialogParams)
            g_pDialogParams->m_welcomeFont.Reset();
        return FALSE;
    default:
        return FALSE;  // system commands and the rest: default handling
    }
}

} // namespace

INT_PTR ShowDialog(int nId, HINSTANCE hInstance, DWORD dwTimeoutMs) {
    const SDialogRow* pRow = FindDialogRow(nId);
    if (pRow == nullptr) return 0;
    CDialogParams params;
    params.m_hInstance = hInstance;
    params.m_dwTimeoutMs = dwTimeoutMs;
    CDialogParamsScope scope(&params);
    const INT_PTR nResult = DialogBoxParamW(hInstance, MAKEINTRESOURCEW(pRow->nId), nullptr, DialogProc,
                                            reinterpret_cast<LPARAM>(pRow));
    // A dialog that cannot be created counts as closed without a button.
    return nResult == -1 ? 0 : nResult;
}
