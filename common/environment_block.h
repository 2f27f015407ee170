#pragma once
// Environment variables as "NAME=value" texts, and the blocks CreateProcessW takes.
#include <string>
#include <vector>

namespace zivo {

// The name of "NAME=value"; entries the system keeps for drive folders ("=C:=C:\x")
// start with '=' and are named up to the second one.
std::wstring VariableName(const std::wstring& strVariable);

// The variables as an environment block for CreateProcessW (Unicode, each ended by
// a NUL, the block by one more).
std::wstring EnvironmentBlock(const std::vector<std::wstring>& variables);

// The variables of a block (as CreateEnvironmentBlock or GetEnvironmentStringsW
// give it); none for a null block.
std::vector<std::wstring> VariablesOfBlock(const wchar_t* pBlock);

// The variables of this process.
std::vector<std::wstring> CurrentEnvironment();

// The variables that decide which programs and folders a process uses: a program
// started as SYSTEM with a user's environment takes these from its own.
inline const std::vector<std::wstring> kSystemVariableNames = {L"PATH",        L"PATHEXT",    L"ComSpec",
                                                               L"windir",      L"SystemRoot", L"SystemDrive",
                                                               L"TEMP",        L"TMP"};

struct SEnvironmentMerge {
    std::vector<std::wstring> variables;  // sorted by name, any case, as Windows keeps a block
    std::vector<std::wstring> replaced;   // the names whose user value was replaced or dropped
};

// The user's variables with each named one taken from `own` instead (any letter
// case): its own value where it has one, dropped where it has none. `replaced`
// lists the names, in the order given, whose value the user's block held otherwise.
SEnvironmentMerge KeepOwnVariables(const std::vector<std::wstring>& user, const std::vector<std::wstring>& own,
                                   const std::vector<std::wstring>& names);

} // namespace zivo
