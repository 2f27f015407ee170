// Test program: the launcher's start-up crash handling, then an access violation,
// or with the argument "throw" a C++ exception that nothing catches. Exits 2 when
// what start-up installed is not the launcher's filter.
#include <windows.h>

#include <stdexcept>

#include "crash_filter.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszCommandTail, int) {
    ostrel::InstallCrashFilter();
    const LPTOP_LEVEL_EXCEPTION_FILTER installed = SetUnhandledExceptionFilter(ostrel::LauncherCrashFilter);
    if (installed != ostrel::LauncherCrashFilter) return 2;
    if (pszCommandTail != nullptr && lstrcmpW(pszCommandTail, L"throw") == 0) throw std::runtime_error("probe");
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(0x10);
    *nowhere = 1;
    return 0;
}
