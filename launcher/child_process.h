#pragma once
// Starting the launcher's child and waiting for it to end.
#include <windows.h>
#include <string>

#include "handles.h"

namespace ostrel {

// The command interpreter with strParameters, hidden, in the working folder, its
// standard output and standard error going to hOutput when one is given, with the
// environment block strEnvironment (see script_environment.h).
// Invalid when it cannot be started (the last error tells why).
zivo::CHandle StartScript(const std::wstring& strInterpreter, const std::wstring& strParameters,
                          const std::wstring& strDir, HANDLE hOutput, const std::wstring& strEnvironment);

// The program, shown normally, in the working folder: a program by its full path
// started itself (StartsDirectly), anything else through the shell. FALSE when it
// cannot be started (the last error tells why); *phProcess may stay null even when
// the shell started it.
BOOL StartProgram(const std::wstring& strFile, const std::wstring& strParameters, const std::wstring& strDir,
                  HANDLE* phProcess);

// Waits until the process has ended; its exit code.
DWORD WaitForEnd(HANDLE hProcess);

} // namespace ostrel
