/*
 * Copies the launcher's variables into the script's environment, drops three of them by
 * case-insensitive name, and then appends a fixed PATH and, when one is given, the planned
 * deployment value.
 */
#include "script_environment.h"

#include "deploy_values.h"
#include "environment_block.h"
#include "text.h"

namespace ostrel {

std::vector<std::wstring> ScriptEnvironment(const std::vector<std::wstring>& variables,
                                            const std::wstring& strSystemDir, const std::wstring& strWindowsDir,
                                            const std::wstring& strPlannedDeployment) {
    std::vector<std::wstring> script;
    for (const std::wstring& strVariable : variables) {
        const std::wstring strName = zivo::VariableName(strVariable);
        if (zivo::SameTextNoCase(strName, L"PATH") ||
            zivo::SameTextNoCase(strName, L"NoDefaultCurrentDirectoryInExePath") ||
            zivo::SameTextNoCase(strName, zivo::kPlannedDeploymentVariable))
            continue;
        script.push_back(strVariable);
    }
    // Appended after the filter, so exactly one PATH remains; with "C:\Windows\System32" and
    // "C:\Windows" it reads "PATH=C:\Windows\System32;C:\Windows;C:\Windows\System32\Wbem".
    script.push_back(L"PATH=" + strSystemDir + L";" + strWindowsDir + L";" + strSystemDir + L"\\Wbem");
    if (!strPlannedDeployment.empty())
        script.push_back(std::wstring(zivo::kPlannedDeploymentVariable) + L"=" + strPlannedDeployment);
    return script;
}

} // namespace ostrel
