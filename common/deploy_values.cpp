/*
 * Builds the named values that record a deployment code and an optional cloud region. It renders
 * them for a plan without revealing the code, and writes and reads a one-line summary of the form
 * CloudRegion=<region>;DCodeChars=<count> that passes a planned deployment between processes.
 */
#include "deploy_values.h"

#include <cwctype>

namespace zivo {
namespace {

DeployValue Text(const wchar_t* pszName, const std::wstring& strText) {
    DeployValue value;
    value.strName = pszName;
    value.bText = true;
    value.strText = strText;
    return value;
}

// Number leaves bText unset, so a number value keeps DeployValue's default.
DeployValue Number(const wchar_t* pszName, DWORD dwValue) {
    DeployValue value;
    value.strName = pszName;
    value.dwValue = dwValue;
    return value;
}

// An empty region is accepted; otherwise the region must be exactly two letters or digits below
// 0x80, which keeps out letters iswalnum accepts in other scripts.
bool IsRegion(const std::wstring& strRegion) {
    if (strRegion.empty()) return true;
    return strRegion.size() == 2 && iswalnum(strRegion[0]) && iswalnum(strRegion[1]) && strRegion[0] < 0x80 &&
           strRegion[1] < 0x80;
}

} // namespace

// CloudRegion comes first and only when a region is given, so the list holds four or five values.
std::vector<DeployValue> DeployValues(const std::wstring& strCode, const std::wstring& strRegion) {
    std::vector<DeployValue> values;
    if (!strRegion.empty()) values.push_back(Text(L"CloudRegion", strRegion));
    values.push_back(Number(L"Confirm_d", 1));
    values.push_back(Number(L"CTVSMode", 1));
    values.push_back(Text(L"DCode", strCode));
    values.push_back(Number(L"CTVSLogin", 0));
    return values;
}

// The code itself never appears; a 12-character code is shown as "(12 characters from the package
// name, not shown)".
std::wstring PlannedValue(const DeployValue& value) {
    if (value.strName == L"DCode")
        return L"(" + std::to_wstring(value.strText.size()) + L" characters from the package name, not shown)";
    return value.bText ? value.strText : std::to_wstring(value.dwValue);
}

// For example, region "JP" with 14 characters gives "CloudRegion=JP;DCodeChars=14".
std::wstring PlannedDeploymentText(const std::wstring& strRegion, size_t cchCode) {
    return L"CloudRegion=" + strRegion + L";DCodeChars=" + std::to_wstring(cchCode);
}

// Inverse of PlannedDeploymentText. The outputs are written only on success.
bool ParsePlannedDeployment(const std::wstring& strText, std::wstring* pstrRegion, size_t* pcchCode) {
    const std::wstring strRegionTag = L"CloudRegion=", strCharsTag = L";DCodeChars=";
    if (strText.compare(0, strRegionTag.size(), strRegionTag) != 0) return false;
    const size_t at = strText.find(strCharsTag, strRegionTag.size());
    if (at == std::wstring::npos) return false;
    const std::wstring strRegion = strText.substr(strRegionTag.size(), at - strRegionTag.size());
    const std::wstring strChars = strText.substr(at + strCharsTag.size());
    // Only counts of 12 and 14 are accepted.
    if (!IsRegion(strRegion) || (strChars != L"12" && strChars != L"14")) return false;
    // A count of 14 requires a region and 12 requires none: "CloudRegion=JP;DCodeChars=12" fails,
    // while "CloudRegion=;DCodeChars=12" succeeds with an empty region.
    if ((strChars == L"14") != !strRegion.empty()) return false;
    *pstrRegion = strRegion;
    *pcchCode = strChars == L"14" ? 14 : 12;
    return true;
}

} // namespace zivo
