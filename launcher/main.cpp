#include <windows.h>

#include "app.h"
#include "system_library.h"

namespace {

// Packages are often run from a download folder that holds other files too: no
// library is ever loaded from there. The call is missing on unpatched Vista and 7.
bool LoadLibrariesFromSystemOnly() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto pfn = hKernel == nullptr ? nullptr
                                        : reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                                              ::GetProcAddress(hKernel, "SetDefaultDllDirectories")));
    return pfn != nullptr && pfn(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Static initialisation runs in the order of definition: the library search is
// restricted first, then the instance mutex is made before the application runs.
const bool g_bSystemLibrariesOnly = LoadLibrariesFromSystemOnly();
const CInstanceMutex g_instanceMutex(kInstanceMutexName);

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    CUnPackFileApp app(g_instanceMutex);
    app.InitInstance();
    // Management tools read it as they read msiexec's.
    return static_cast<int>(app.ExitCode());
}
