// Stand-in for a program of an installed product (service executable, certificate
// tool, updater uninstaller): it records how it was called and exits with 0.
// One UTF-8 line per call, "<own file name> <command tail>", appended to the file
// named by ZIVO_CALL_LOG, or C:\ProgramData\ZivoCalls\calls.log without it.
#include <windows.h>

#include <string>

namespace {

std::wstring CommandTail() {
    const wchar_t* p = GetCommandLineW();
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == L'"') quoted = !quoted;
        else if (!quoted && (*p == L' ' || *p == L'\t')) break;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

} // namespace

int wmain() {
    wchar_t self[MAX_PATH];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return 1;
    std::wstring name(self, len);
    name = name.substr(name.find_last_of(L'\\') + 1);

    wchar_t logPath[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ZIVO_CALL_LOG", logPath, MAX_PATH);
    std::wstring path = (n > 0 && n < MAX_PATH) ? std::wstring(logPath, n)
                                                : L"C:\\ProgramData\\ZivoCalls\\calls.log";
    CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);

    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    const std::string line = Utf8(name + L" " + CommandTail()) + "\r\n";
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
    return 0;
}
