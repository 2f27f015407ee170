#pragma once
// Minidumps of a crashing checker, named after its file version and the moment.
#include <windows.h>

#include <string>

// Sets the dump file prefix ("Vetra_" and the file version) and the dump folder
// (the temporary folder); then installs CrashFilter, and a terminate handler that
// writes the same dump for a C++ exception nothing caught and ends the process with
// kUncaughtCppExceptionCode, without the runtime's message box. Call once, first thing.
void InstallCrashHandling();

// The code a C++ exception carries on Windows; the exit code after an uncaught one.
constexpr DWORD kUncaughtCppExceptionCode = 0xE06D7363;

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pException);

// An empty path names the file in the dump folder; pException may be null.
void WriteMiniDump(EXCEPTION_POINTERS* pException, const std::wstring& strPath);

std::wstring GetDumpFolder();

// "<folder>\<prefix>_YYYYMMDD_HH_MM_SS_<pid>.dmp"
std::wstring FormatDumpFileName(const std::wstring& folder, const std::wstring& prefix,
                                const SYSTEMTIME& time, DWORD processId);
