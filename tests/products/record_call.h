#pragma once
// Shared by the stand-in programs: one UTF-8 line per call, "<own file name>
// <command tail>", appended to the file named by ZIVO_CALL_LOG, or to
// C:\ProgramData\ZivoCalls\calls.log without it.
#include <windows.h>

#include <string>

namespace stand_in {

// Skips the program name, where blanks inside double quotes do not end it, and then the blanks
// after it. For example, "C:\a b\x.exe" /S gives /S, and a bare x.exe gives an empty tail.
inline std::wstring CommandTail() {
    const wchar_t* p = GetCommandLineW();
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == L'"') quoted = !quoted;
        else if (!quoted && (*p == L' ' || *p == L'\t')) break;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// A length of MAX_PATH means the path was truncated, so that case gives an empty string, as a
// failed call does.
inline std::wstring OwnPath() {
    wchar_t self[MAX_PATH];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (len == 0 || len >= MAX_PATH) ? std::wstring() : std::wstring(self, len);
}

inline bool RecordCall() {
    std::wstring name = OwnPath();
    // With no backslash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole string
    // is kept.
    name = name.substr(name.find_last_of(L'\\') + 1);

    wchar_t logPath[MAX_PATH];
    // Here n is 0 when the variable is unset and MAX_PATH or more when it does not fit; both cases
    // use the default path.
    const DWORD n = GetEnvironmentVariableW(L"ZIVO_CALL_LOG", logPath, MAX_PATH);
    const std::wstring path = (n > 0 && n < MAX_PATH) ? std::wstring(logPath, n)
                                                      : L"C:\\ProgramData\\ZivoCalls\\calls.log";
    // Creates only the log's immediate folder; an existing folder makes this fail harmlessly, and
    // a missing grandparent makes CreateFileW fail below.
    CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);

    const std::wstring text = name + L" " + CommandTail() + L"\r\n";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), line.data(),
                        bytes, nullptr, nullptr);

    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
    return ok != FALSE;
}

} // namespace stand_in
