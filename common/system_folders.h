#pragma once
// The operating system's own folders. Programs and libraries the elevated programs
// start or load come from here by full path, never through a search path.
#include <windows.h>

#include <string>

// A folder query of the GetSystemDirectoryW kind (characters written, or the size
// needed when the buffer is too small, 0 on failure).
using FolderQueryFn = UINT(WINAPI*)(LPWSTR, UINT);

// The folder the query reports, without a trailing backslash as the system writes
// it; empty when it fails or would not fit MAX_PATH characters whole.
std::wstring ReadSystemFolder(FolderQueryFn pfnQuery);

// System32 (on 64-bit Windows, what a 32-bit process sees there).
std::wstring GetSystemFolder();

// The Windows folder of the operating system itself, the same for every user also
// on terminal servers (GetSystemWindowsDirectoryW).
std::wstring GetWindowsFolder();
