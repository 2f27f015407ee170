// Benchmark baseline: copies every file of a folder into another with CopyFileW,
// the fastest plain way Windows offers to move the payload's bytes.
#include <windows.h>

#include <string>

#include "handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    std::wstring from = argv[1], to = argv[2];
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    zivo::CFindHandle find(FindFirstFileW((from + L"\\*").c_str(), &found));
    if (!find) return 1;
    int failures = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::wstring name = found.cFileName;
        if (!CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE)) ++failures;
    } while (FindNextFileW(find.Get(), &found));
    return failures == 0 ? 0 : 1;
}
