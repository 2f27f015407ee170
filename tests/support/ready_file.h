#pragma once
// A keeper started by scripts/wine-env.sh says it is in place by creating the file
// named on its command line; the script waits for that file and starts the keeper
// again when it ended without it.
#include <windows.h>

#include <string>

namespace zivo_test {

// The command line (without the program name) is the file's path, quoted or not.
inline bool SayReady(const wchar_t* commandLine) {
    std::wstring path = commandLine ? commandLine : L"";
    while (!path.empty() && (path.back() == L' ' || path.back() == L'"')) path.pop_back();
    size_t start = path.find_first_not_of(L" \"");
    if (start == std::wstring::npos) return true;  // nobody waits
    HANDLE file = CreateFileW(path.c_str() + start, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

} // namespace zivo_test
