#pragma once
// The checker's whole run, from crash handling to the exit code, which tells the outcome.
#include <windows.h>

int VetragoMain(HINSTANCE hInstance, const wchar_t* pszCommandTail);
