#pragma once
// What the launcher starts once the archive is unpacked: the package's command
// script through the command interpreter, or the program named by argument 1 with
// the arguments after it (which mode: switches.h).
#include <string>
#include <vector>

namespace ostrel {

// FALSE when nothing but blanks follows argument 0 of the raw command line: the
// argument vector then holds the launcher alone, and the shell library that splits
// a command line (with the user-interface libraries it loads) is not needed.
bool HasArguments(const std::wstring& strRawCommandLine);

// The command interpreter by its full path, never found through the search path.
// A 32-bit launcher on 64-bit Windows from Vista on takes the 64-bit one through
// "sysnative"; otherwise the one of the system folder.
std::wstring CommandInterpreterPath(const std::wstring& strSystemWindowsDir, const std::wstring& strSystemDir,
                                    bool bPreVista, bool bWow64);

// What the command interpreter runs: run.bat with the script's arguments.
std::wstring ScriptParameters(const std::wstring& strScriptArguments);
// What the log shows for the command script: ScriptParameters with both its
// outputs next to the launcher log. The launcher opens that file itself and hands
// it to the command interpreter as standard output and standard error.
std::wstring PackageModeParameters(const std::wstring& strLogPath, const std::wstring& strScriptArguments);

// The file a program name of the command line means. A name with a folder part is
// taken as given. A bare name is the package's own file when the working folder
// (ending in a backslash) holds it, otherwise a program of the system folder (".exe"
// added to a name without extension); never one of the package's folder, the current
// folder or the search path. Empty when neither holds it.
std::wstring QualifyProgram(const std::wstring& strName, const std::wstring& strWorkDir,
                            const std::wstring& strSystemDir, bool (*pfnIsFile)(const std::wstring&));

// Whether command mode starts the file itself (CreateProcessW) rather than through
// the shell: a program (".exe", any case) named by its full path. The shell follows
// the file type's registered verb, which a user can override in their own classes
// when an administrator elevates from the user's desktop; other files (an ".msi",
// say) have no program of their own and still go through the shell.
bool StartsDirectly(const std::wstring& strFile);

// Parameters for the program of argument 1: what the raw command line holds behind
// it, blanks trimmed at both ends and each pair of adjacent blanks made one. When
// no blank follows argument 1, arguments 2 onwards, each followed by one blank.
std::wstring CommandModeParameters(const std::wstring& strRawCommandLine,
                                   const std::vector<std::wstring>& args);

// Where argument 1 ends in the raw command line, quoting taken into account.
size_t EndOfSecondArgument(const std::wstring& strRawCommandLine);

} // namespace ostrel
