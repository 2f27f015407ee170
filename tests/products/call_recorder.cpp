// Stand-in for a program of an installed product (service executable, certificate
// tool, updater uninstaller): it records how it was called and exits with 0.
// One line per call, "<own file name> <command tail>", in the call log (call_log.h).
#include <windows.h>

#include <string>

#include "call_log.h"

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

} // namespace

int wmain() {
    const std::wstring name = zivo_standin::OwnFileName(nullptr);
    if (name.empty()) return 1;
    return zivo_standin::AppendCallLine(name + L" " + CommandTail()) ? 0 : 1;
}
