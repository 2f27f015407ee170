#pragma once
// The WOW64 question, with the system's query function passed in: it is missing on
// some systems, and tests stand in for it.
#include <windows.h>

namespace ostrel {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// TRUE only when the function exists, succeeds and says so.
BOOL AskWow64(IsWow64ProcessFn pfnIsWow64Process, HANDLE hProcess);

} // namespace ostrel
