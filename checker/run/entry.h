#pragma once
// The checker's whole run, from crash handling to the exit code, which tells the
// outcome (the updater-calls child of a removal returns its own, see
// forced/updater_calls_protocol.h).
#include <windows.h>

int VetragoMain(HINSTANCE hInstance, const wchar_t* pszCommandTail);
