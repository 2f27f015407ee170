#pragma once
// A Win32 error as the check log names it: its number and the system's words.
#include <windows.h>

#include <string>

// "error N: <the system's text>" (just "error N" when the system has none), on one line.
std::wstring ErrorWords(DWORD dwError);
