#pragma once
// Facts of one process read through a handle or its id: when it started and
// ended, and the file name of its image. Used to tell a process apart from an
// older or newer one that had or got the same id.
#include <windows.h>

#include <string>

namespace zivo {

// FILETIME units (100 ns since 1601); 0 when the time cannot be read.
struct ProcessTimes {
    ULONGLONG ullCreation = 0;
    ULONGLONG ullExit = 0;  // 0 while the process runs
};

ProcessTimes ReadProcessTimes(HANDLE hProcess);
// The creation time of the process with that id; 0 when it cannot be opened
// (it has ended, or this account may not query it).
ULONGLONG ProcessCreationTime(DWORD dwProcessId);
// The full path of the process's image (a Win32 path); empty when unknown.
std::wstring ProcessImagePath(HANDLE hProcess);
// The file name of the process's image, without folder; empty when unknown.
std::wstring ProcessImageFileName(HANDLE hProcess);

} // namespace zivo
