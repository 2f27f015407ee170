#include <windows.h>

#include "run/entry.h"
#include "system_library.h"

namespace {

// The checker runs from the unpacked working folder, elevated: no library is
// loaded from there by name. Static initialisation, before anything else runs.
const bool g_bSystemLibrariesOnly = LoadLibrariesFromSystemOnly();

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR pszCommandTail, int) {
    return VetragoMain(hInstance, pszCommandTail);
}
