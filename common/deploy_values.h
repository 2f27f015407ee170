#pragma once
// What a deployment code carried in the package's name writes into the streamer's
// settings key (kServerKeyPath), and how a plan run of the launcher tells the
// checker's plan about it without writing anything. The code itself is a secret of
// the package's name: a plan shows its length, never its characters.
#include <windows.h>

#include <string>
#include <vector>

namespace zivo {

struct DeployValue {
    std::wstring strName;
    bool bText = false;  // REG_SZ, else REG_DWORD
    std::wstring strText;
    DWORD dwValue = 0;
};

// The values in the order they are written: CloudRegion (only with a region),
// Confirm_d 1, CTVSMode 1, DCode (the code with its region), CTVSLogin 0.
std::vector<DeployValue> DeployValues(const std::wstring& strCode, const std::wstring& strRegion);

// One value as a plan shows it; DCode as "(<n> characters from the package name,
// not shown)".
std::wstring PlannedValue(const DeployValue& value);

// The variable a plan run's launcher gives the command script, and its text:
// "CloudRegion=<region>;DCodeChars=<n>" (the region may be empty).
inline constexpr wchar_t kPlannedDeploymentVariable[] = L"ZIVO_PLANNED_DEPLOYMENT";
std::wstring PlannedDeploymentText(const std::wstring& strRegion, size_t cchCode);
// Read back strictly (a region of two letters or digits, 12 or 14 characters);
// false for anything else.
bool ParsePlannedDeployment(const std::wstring& strText, std::wstring* pstrRegion, size_t* pcchCode);

} // namespace zivo
