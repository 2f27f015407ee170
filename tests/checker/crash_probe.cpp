// Test program: the checker's crash handling, then an access violation, or with
// the argument "bad_alloc" an allocation failure that nothing catches.
#include <windows.h>

#include <new>

#include "base/crash_dump.h"

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER g_installed = nullptr;

// After the checker's filter has written its dump, end at once with the
// exception code instead of starting the system's debugger, which would wait.
LONG WINAPI EndAfterFilter(EXCEPTION_POINTERS* pException) {
    const LONG result = g_installed(pException);
    ExitProcess(result == EXCEPTION_CONTINUE_SEARCH ? pException->ExceptionRecord->ExceptionCode
                                                    : 1);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszCommandTail, int) {
    InstallCrashHandling();
    if (pszCommandTail != nullptr && lstrcmpW(pszCommandTail, L"bad_alloc") == 0) throw std::bad_alloc();
    // What start-up installed must be the checker's filter.
    g_installed = SetUnhandledExceptionFilter(EndAfterFilter);
    if (g_installed != CrashFilter) return 2;
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(0x10);
    *nowhere = 1;
    return 0;
}
