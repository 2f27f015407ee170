#pragma once
// Two questions about 64-bit Windows that are easily confused: whether this
// process is a 32-bit one that Windows runs under WOW64 (the launcher then starts
// the 64-bit command interpreter), and whether Windows itself is 64-bit (where
// Windows Installer keeps its records). A 64-bit process answers no to the first
// and yes to the second.
#include <windows.h>

namespace zivo {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// What IsWow64Process said; Unknown when the function is missing (systems before
// XP SP2) or the call failed.
enum class Wow64Answer { Unknown, No, Yes };

// Asks the given query function (null: missing) about the process.
Wow64Answer AskWow64Process(IsWow64ProcessFn pfnIsWow64Process, HANDLE hProcess);

// The query of kernel32 for this process, looked up by name at the time of the call.
Wow64Answer AskWow64ForThisProcess();

// A 32-bit process on 64-bit Windows: only when the query said so.
bool ProcessRunsUnderWow64(Wow64Answer answer);
bool ProcessRunsUnderWow64();

// Windows is 64-bit when this process is, or when the query says it runs under WOW64.
bool WindowsIs64Bit(bool bProcessIs64Bit, Wow64Answer answer);
bool WindowsIs64Bit();

} // namespace zivo
