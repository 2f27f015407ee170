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

// What a program started as SYSTEM for a user takes from that user's environment:
// where the user's profile and settings lie and who the user is, so that a per-user
// install finds them. Everything else a user can set (a profiler or compatibility
// layer loaded into the installer, its programs and folders) stays the system's.
// HOMESHARE, LOGONSERVER, USERDNSDOMAIN and USERDOMAIN_ROAMINGPROFILE are left out:
// the home folder is HOMEDRIVE and HOMEPATH (the mapped drive of a home share), and
// a server named by the user is no place for SYSTEM to reach with the machine's
// credentials.
inline const std::vector<std::wstring> kUserProfileVariableNames = {
    L"USERPROFILE", L"APPDATA", L"LOCALAPPDATA", L"HOMEDRIVE", L"HOMEPATH", L"USERNAME", L"USERDOMAIN"};

struct SEnvironmentMerge {
    std::vector<std::wstring> variables;  // sorted by name, any case, as Windows keeps a block
    std::vector<std::wstring> taken;      // the names whose variable came from the user
};

// The `own` variables with each named one taken from `user` instead (any letter
// case): the user's variable where it has one, dropped where it has none, so that
// no half of the user's profile is the system's. `taken` lists the names, in the
// order given, that came from the user.
SEnvironmentMerge TakeUserVariables(const std::vector<std::wstring>& own, const std::vector<std::wstring>& user,
                                    const std::vector<std::wstring>& names);

} // namespace zivo
