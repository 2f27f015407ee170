#include "flows/installer_log.h"

#include "discover/product_info.h"
#include "run/check_log.h"
#include "run/own_file.h"
#include "text.h"

bool IsDefaultInstallerLog(const std::wstring& strLogPath) {
    const std::wstring strDefault = MsiLogBesideCheckLog();
    return !strDefault.empty() && zivo::SameTextNoCase(strLogPath, strDefault);
}

zivo::CHandle HoldInstallerLog(const std::wstring& strLogPath) {
    // Emptied, as msiexec's /l*v would: no line of an earlier install is left to
    // pass for this one's.
    return zivo::CHandle(
        OpenCheckerFile(strLogPath.c_str(), kHeldInstallerLogAccess, kHeldInstallerLogShare, true));
}

std::wstring WithoutInstallerLog(const std::wstring& strCommand, const std::wstring& strLogPath) {
    const std::wstring strSwitch = L" /l*v \"" + strLogPath + L"\"";
    const size_t at = strCommand.find(strSwitch);
    if (at == std::wstring::npos) return strCommand;
    return strCommand.substr(0, at) + strCommand.substr(at + strSwitch.size());
}

zivo::CHandle HoldLogForMsiexec(const std::wstring& strLogPath, std::wstring& strCommand, const wchar_t* pszStep) {
    if (!IsDefaultInstallerLog(strLogPath)) return {};
    zivo::CHandle held = HoldInstallerLog(strLogPath);
    if (!held) {
        WriteCheckLog(L"%s installer log is not the checker's own, msiexec keeps none:%s", pszStep,
                      strLogPath.c_str());
        strCommand = WithoutInstallerLog(strCommand, strLogPath);
    }
    return held;
}
