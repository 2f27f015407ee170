/*
 * Takes the deployment code out of the launcher's path and either writes it under HKLM at
 * kServerKeyPath or renders the same values as one plan line. ParseDeployCode fills the DeployCode
 * that StoreDeployCode and PlannedDeployLine both expand through zivo::DeployValues with the same
 * two strings.
 */
#include "deploy_code.h"

#include <windows.h>

#include "deploy_values.h"
#include "registry.h"
#include "server_key.h"

namespace ostrel {
namespace {

// IsCharAlphaNumericW also accepts letters of other alphabets, not only ASCII ones.
bool AllLettersOrDigits(const std::wstring& strText) {
    for (wchar_t c : strText)
        if (!::IsCharAlphaNumericW(c)) return false;
    return true;
}

} // namespace

// Example: "C:\dl\setup-AB12CD34EF56us.exe" gives "AB12CD34EF56US" with region "US";
// "...-AB12CD34EF56.exe" has ".e" after the code, which fails the check, so the code stays 12
// characters with no region.
bool ParseDeployCode(const std::wstring& strPath, DeployCode& code) {
    const size_t hyphen = strPath.rfind(L'-');
    if (hyphen == std::wstring::npos) return false;
    const std::wstring strAfter = strPath.substr(hyphen + 1);
    // The hyphen must lie in the file name, not in a folder name.
    if (strAfter.size() < kDeployCodeChars || strAfter.find(L'\\') != std::wstring::npos) return false;
    const std::wstring strCode = strAfter.substr(0, kDeployCodeChars);
    if (!AllLettersOrDigits(strCode)) return false;

    std::wstring strRegion = strAfter.substr(kDeployCodeChars, kRegionChars);
    ::CharUpperBuffW(strRegion.data(), static_cast<DWORD>(strRegion.size()));
    // substr may yield fewer than two characters when the name ends right after the code; the size
    // test catches that.
    if (strRegion.size() != kRegionChars || !AllLettersOrDigits(strRegion)) strRegion.clear();
    code.strCode = strCode + strRegion;
    code.strRegion = strRegion;
    return true;
}

void StoreDeployCode(const DeployCode& code) {
    CRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.SetKey(kServerKeyPath, TRUE);
    for (const zivo::DeployValue& value : zivo::DeployValues(code.strCode, code.strRegion)) {
        if (value.bText)
            registry.SetStringValue(value.strName, value.strText, REG_SZ);
        else
            registry.SetDWORDValue(value.strName, value.dwValue);
    }
}

std::wstring PlannedDeployLine(const DeployCode& code) {
    std::wstring strLine = L"HKLM\\" + std::wstring(kServerKeyPath) + L":";
    for (const zivo::DeployValue& value : zivo::DeployValues(code.strCode, code.strRegion))
        strLine += L" " + value.strName + L"=" + zivo::PlannedValue(value);
    return strLine;
}

} // namespace ostrel
