#pragma once
// The child's side of the updater library's calls (see updater_calls_protocol.h).
#include <windows.h>

// The child's whole run for the command tail: reads the updater's folder from the
// registry, loads NKWAPI.dll from it and calls ProductUnregister and
// PlatformUnregister with the names of the tail, logging as the removal does.
// Returns the exit code (UpdaterCallsExit). A crash ends the process with its
// exception code, after the dump, without waiting for the system's debugger.
DWORD RunUpdaterCalls(const wchar_t* pszTail);
