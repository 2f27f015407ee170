/*
 * Works out whether an msiexec verbose log path is the default one beside the check log and, for
 * that one, creates or empties the file through the check log's folder handle and keeps it open.
 * HoldLogForMsiexec joins these steps: it holds the log, then points the command's /l*v switch at
 * the name actually held, or removes the switch when none could be held.
 */
#include "flows/installer_log.h"

#include "discover/product_info.h"
#include "log_folder.h"
#include "base/check_log.h"
#include "text.h"

namespace {

// The rewrite finds a switch only in exactly this form: one space, lower-case /l*v, the path in
// quotes.
std::wstring LogSwitch(const std::wstring& strLogPath) { return L" /l*v \"" + strLogPath + L"\""; }

} // namespace

bool IsDefaultInstallerLog(const std::wstring& strLogPath) {
    const std::wstring strDefault = MsiLogBesideCheckLog();
    return !strDefault.empty() && zivo::SameTextNoCase(strLogPath, strDefault);
}

zivo::CHandle HoldInstallerLog(const std::wstring& strLogPath, std::wstring* pstrHeldPath) {
    pstrHeldPath->clear();
    const HANDLE hFolder = CheckLogFolderHandle();
    const size_t slash = strLogPath.find_last_of(L'\\');
    // No folder handle, or a path without a folder part, gives an invalid handle with the held
    // path left empty.
    if (hFolder == nullptr || hFolder == INVALID_HANDLE_VALUE || slash == std::wstring::npos) return {};
    // Emptied, as msiexec's /l*v would: no line of an earlier install is left to
    // pass for this one's.
    std::wstring strUsed;
    zivo::CHandle held = zivo::OpenOwnFileOrSibling(
        hFolder, strLogPath.substr(slash + 1), {kHeldInstallerLogAccess, kHeldInstallerLogShare, true}, &strUsed);
    // The held name may be a fresh sibling, so the held path joins the original folder part with
    // the name actually used.
    if (held) *pstrHeldPath = strLogPath.substr(0, slash + 1) + strUsed;
    return held;
}

std::wstring WithoutInstallerLog(const std::wstring& strCommand, const std::wstring& strLogPath) {
    return WithInstallerLog(strCommand, strLogPath, L"");
}

std::wstring WithInstallerLog(const std::wstring& strCommand, const std::wstring& strLogPath,
                              const std::wstring& strNewPath) {
    const std::wstring strSwitch = LogSwitch(strLogPath);
    const size_t at = strCommand.find(strSwitch);
    if (at == std::wstring::npos) return strCommand;
    return strCommand.substr(0, at) + (strNewPath.empty() ? std::wstring() : LogSwitch(strNewPath)) +
           strCommand.substr(at + strSwitch.size());
}

zivo::CHandle HoldLogForMsiexec(const std::wstring& strLogPath, std::wstring& strCommand, const wchar_t* pszStep) {
    if (!IsDefaultInstallerLog(strLogPath)) return {};
    std::wstring strHeld;
    zivo::CHandle held = HoldInstallerLog(strLogPath, &strHeld);
    if (!held) {
        WriteCheckLog(L"%s installer log is not the checker's own, msiexec keeps none:%s", pszStep,
                      strLogPath.c_str());
        strCommand = WithoutInstallerLog(strCommand, strLogPath);
    } else if (strHeld != strLogPath) {
        WriteCheckLog(L"%s installer log is not the checker's own, msiexec logs here:%s", pszStep, strHeld.c_str());
        strCommand = WithInstallerLog(strCommand, strLogPath, strHeld);
    }
    return held;
}
