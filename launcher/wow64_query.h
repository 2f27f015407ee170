#pragma once
// The launcher's WOW64 question with the system's query function passed in: it is
// missing on some systems, and tests stand in for it.
#include <windows.h>

#include "wow64.h"

namespace ostrel {

using IsWow64ProcessFn = zivo::IsWow64ProcessFn;

// TRUE only when the function exists, succeeds and says so.
inline BOOL AskWow64(IsWow64ProcessFn pfnIsWow64Process, HANDLE hProcess) {
    return zivo::ProcessRunsUnderWow64(zivo::AskWow64Process(pfnIsWow64Process, hProcess)) ? TRUE : FALSE;
}

} // namespace ostrel
