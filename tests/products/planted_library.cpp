// A library a user plants beside a program under a system library's name
// (dbghelp.dll, version.dll, ...): records "<its name> loaded by <program>" in the
// call log when some process maps it. Exports nothing; a program that imported
// the real library from here would bind to nothing and say so.
#include <windows.h>

#include "record_call.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH)
        stand_in::AppendCallLine(stand_in::OwnFileName(hInstance) + L" loaded by " +
                                 stand_in::OwnFileName());
    return TRUE;
}
