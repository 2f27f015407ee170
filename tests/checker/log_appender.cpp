// Test program: appends numbered lines to a check log the way the checker writes
// its lines, so that several at once show whether any line is lost or torn.
// Arguments: <log path> <tag> <count>
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/check_log.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const int count = _wtoi(argv[3]);
    // Long lines make a torn write more likely to show.
    const std::wstring padding(200, L'.');
    for (int i = 0; i < count; ++i)
        AppendCheckLogLine(argv[1], std::wstring(argv[2]) + L" " + std::to_wstring(i) + L" " + padding);
    return 0;
}
