#include <windows.h>

#include "app.h"
#include "crash_filter.h"
#include "system_library.h"

namespace {

// Static initialisation runs in the order of definition: the library search is
// restricted first, then the instance mutex is made before the application runs.
const bool g_bSystemLibrariesOnly = LoadLibrariesFromSystemOnly();
const CInstanceMutex g_instanceMutex;

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    ostrel::InstallCrashFilter();
    CUnPackFileApp app(g_instanceMutex, ::GetCommandLineW());
    app.InitInstance();
    // Management tools read it as they read msiexec's.
    return static_cast<int>(app.ExitCode());
}
