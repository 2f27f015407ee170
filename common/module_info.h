#pragma once
// The running executable: its path, its folder and its version resource.
#include <windows.h>
#include <string>

// Full path of the running executable; empty when it cannot be read whole.
std::wstring GetModulePath();

// Keeps what stands before the last backslash; a path without one stays as it is.
void CutLastPathPart(std::wstring& strPath);

enum { VERSION_KIND_FILE = 0, VERSION_KIND_PRODUCT = 1 };

// nKind VERSION_KIND_PRODUCT reads the product version, any other the file version.
// pstrText, when given, receives "a.b.c.d". Nothing is set on failure.
BOOL GetModuleVersion(DWORD* pdwLow, DWORD* pdwHigh, std::wstring* pstrText, int nKind);
