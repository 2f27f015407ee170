#pragma once
// The environment the command script runs in. The launcher runs elevated, but its
// environment comes from the user's own settings: a PATH of the user's folders
// would let the interpreter find a bare program name of the script there, and
// NoDefaultCurrentDirectoryInExePath would stop it looking in the working folder
// first. The script gets the system folders as its PATH and neither of those.
#include <string>
#include <vector>

namespace ostrel {

// The variables ("NAME=value") of the launcher's environment, as the script is to
// have them: PATH (any letter case) replaced by the three system folders
// (System32, the Windows folder, System32\Wbem), NoDefaultCurrentDirectoryInExePath
// left out, everything else as it was. The planned deployment variable
// (deploy_values.h) is only ever the launcher's own: strPlannedDeployment when a
// plan run has one, otherwise absent.
std::vector<std::wstring> ScriptEnvironment(const std::vector<std::wstring>& variables,
                                            const std::wstring& strSystemDir, const std::wstring& strWindowsDir,
                                            const std::wstring& strPlannedDeployment = L"");

} // namespace ostrel
