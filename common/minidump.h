#pragma once
// Minidumps of this process, for the programs' crash filters. Nothing here uses the
// heap after LoadMiniDumpWriter: a crash may come from a broken heap.
#include <windows.h>

#include <cstddef>

// Loads DbgHelp's writer from System32. Call before any crash: loading inside a
// filter can deadlock on the loader lock. False when it cannot be loaded.
bool LoadMiniDumpWriter();

// Writes a dump of this process into the open file (scanned memory and what it
// refers to, modules only where memory refers to them); pException may be null.
// False when no writer is loaded or the writer failed.
bool WriteProcessMiniDump(HANDLE hFile, EXCEPTION_POINTERS* pException);

// "<folder>\<prefix>_YYYYMMDD_HH_MM_SS_<pid>.dmp" into a fixed buffer, cut to fit.
void FormatDumpPath(wchar_t* pszPath, size_t cchPath, const wchar_t* pszFolder, const wchar_t* pszPrefix,
                    const SYSTEMTIME& time, DWORD processId);

// Exception pointers for a place that is no structured exception (a C++ exception
// nothing caught): the record carries the code, the context is the caller's.
struct SyntheticException {
    EXCEPTION_RECORD record;
    CONTEXT context;
    EXCEPTION_POINTERS pointers;
};
void CaptureSyntheticException(SyntheticException& exception, DWORD dwCode);
