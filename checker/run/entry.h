#pragma once
// The checker's whole run, from crash handling to the exit code (always 0).
#include <windows.h>

int VetragoMain(HINSTANCE hInstance, const wchar_t* pszCommandTail);
