#pragma once
// The launcher's end on a crash: a minidump beside its log ("unpack_" and the file
// version, the moment and the process id), one log line, and the process ends with
// the exception's code at once, without a box and without the system's debugger:
// a management tool must see the code, and nobody may be asked anything.
#include <windows.h>

namespace ostrel {

// Call once, first thing: loads the dump writer from System32 and fixes the dump's
// folder (the log's) and name prefix; then installs the filter, and a terminate
// handler that ends an uncaught C++ exception the same way.
void InstallCrashFilter();

LONG WINAPI LauncherCrashFilter(EXCEPTION_POINTERS* pException);

// The code a process ends with after a C++ exception that nothing caught.
constexpr DWORD kUncaughtCppException = 0xE06D7363;

} // namespace ostrel
