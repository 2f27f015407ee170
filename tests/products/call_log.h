#pragma once
// The call log the product stand-ins share: one UTF-8 line per call, appended to
// the file named by ZIVO_CALL_LOG, or C:\ProgramData\ZivoCalls\calls.log without it.
#include <windows.h>

#include <string>

namespace zivo_standin {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// File name of the module (program or library) the code runs in.
inline std::wstring OwnFileName(HMODULE module) {
    wchar_t self[MAX_PATH];
    const DWORD len = GetModuleFileNameW(module, self, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return {};
    const std::wstring path(self, len);
    return path.substr(path.find_last_of(L'\\') + 1);
}

inline bool AppendCallLine(const std::wstring& text) {
    wchar_t logPath[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ZIVO_CALL_LOG", logPath, MAX_PATH);
    const std::wstring path = (n > 0 && n < MAX_PATH) ? std::wstring(logPath, n)
                                                      : L"C:\\ProgramData\\ZivoCalls\\calls.log";
    CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);

    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::string line = Utf8(text) + "\r\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == line.size();
}

} // namespace zivo_standin
