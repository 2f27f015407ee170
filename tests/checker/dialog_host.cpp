// Opens one of the checker's dialogs with the checker's own resources, for the
// dialog tests and the screenshots:
//
//   dialog_host.exe <dialog id> [report file [close after ms]]
//
// The exit code is the dialog's result (99 for a bad command line). The report is
// UTF-16LE, one "name=value" line each, and tells what only this process can see:
// the user-interface language, the dialog's screen rectangle, the window icons'
// sizes, the welcome line's font and, once the dialog is gone, whether that font
// was deleted with it. It is written (atomically) as soon as the dialog is visible
// and again after it closed. With a delay given, the host closes its dialog from
// the title bar itself that long after it became visible (for screenshots).
#include "checker_resource.h"
#include "run/dialogs.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct Observed {
    std::wstring lines;       // written while the dialog is open
    HFONT hWelcomeFont = nullptr;
};

struct WatchState {
    DWORD dwThreadId;
    std::wstring reportPath;
    int nCloseAfterMs;  // negative: never
    Observed observed;
};

std::wstring Format(const wchar_t* format, ...) {
    wchar_t buffer[512] = {};
    va_list args;
    va_start(args, format);
    vswprintf(buffer, 512, format, args);
    va_end(args);
    return buffer;
}

void WriteReport(const std::wstring& path, const std::wstring& text) {
    if (path.empty()) return;
    const std::wstring temp = path + L".tmp";
    HANDLE hFile = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(hFile, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(hFile);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

BOOL CALLBACK FindVisibleDialog(HWND hwnd, LPARAM lParam) {
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

std::wstring IconSize(HWND hwnd, WPARAM kind) {
    auto hIcon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, kind, 0));
    ICONINFO info = {};
    if (!hIcon || !GetIconInfo(hIcon, &info)) return L"none";
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    // A monochrome icon stacks its two masks in one bitmap.
    const LONG height = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return Format(L"%ldx%ld", bitmap.bmWidth, height);
}

Observed Observe(HWND hwnd) {
    Observed observed;
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    observed.lines += Format(L"uiLanguage=0x%04x\r\n", GetUserDefaultUILanguage());
    observed.lines += Format(L"window=%ld,%ld,%ld,%ld\r\n", rect.left, rect.top, rect.right, rect.bottom);
    observed.lines += L"iconBig=" + IconSize(hwnd, ICON_BIG) + L"\r\n";
    observed.lines += L"iconSmall=" + IconSize(hwnd, ICON_SMALL) + L"\r\n";
    if (HWND hWelcome = GetDlgItem(hwnd, IDC_OTHER_WELCOME)) {
        observed.hWelcomeFont = reinterpret_cast<HFONT>(SendMessageW(hWelcome, WM_GETFONT, 0, 0));
        LOGFONTW font = {};
        if (observed.hWelcomeFont && GetObjectW(observed.hWelcomeFont, sizeof(font), &font))
            observed.lines += Format(L"welcomeFont=%ls,%ld,%ld,%d\r\n", font.lfFaceName, font.lfHeight,
                                     font.lfWeight, font.lfCharSet);
    }
    return observed;
}

DWORD WINAPI WatchDialog(void* param) {
    auto* state = static_cast<WatchState*>(param);
    for (int i = 0; i < 400; ++i) {
        HWND hwnd = nullptr;
        EnumThreadWindows(state->dwThreadId, FindVisibleDialog, reinterpret_cast<LPARAM>(&hwnd));
        if (hwnd) {
            state->observed = Observe(hwnd);
            WriteReport(state->reportPath, state->observed.lines);
            if (state->nCloseAfterMs >= 0) {
                Sleep(static_cast<DWORD>(state->nCloseAfterMs));
                PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        }
        Sleep(25);
    }
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
    if (__argc < 2) return 99;
    WatchState state{.dwThreadId = GetCurrentThreadId(),
                     .reportPath = __argc > 2 ? __wargv[2] : L"",
                     .nCloseAfterMs = __argc > 3 ? _wtoi(__wargv[3]) : -1,
                     .observed = {}};
    HANDLE hWatcher = CreateThread(nullptr, 0, WatchDialog, &state, 0, nullptr);

    INT_PTR result = 99;
    const int nId = _wtoi(__wargv[1]);
    if (FindDialogRow(nId)) result = ShowDialog(nId, hInstance);
    if (hWatcher) {
        WaitForSingleObject(hWatcher, INFINITE);
        CloseHandle(hWatcher);
    }

    std::wstring report = state.observed.lines;
    if (state.observed.hWelcomeFont)
        report += Format(L"welcomeFontDeleted=%d\r\n", GetObjectType(state.observed.hWelcomeFont) == 0);
    report += Format(L"result=%d\r\n", static_cast<int>(result));
    WriteReport(state.reportPath, report);
    return static_cast<int>(result);
}
