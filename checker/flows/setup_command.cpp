/*
 * Turns plain install settings into the msiexec command line for setup.msi. BaseCommand picks the
 * switches by mode, silence and whether the package is newer. Format puts the log path into the
 * command's single %s. BuildSetupCommand then appends the server mode, extra properties and user
 * info. Two small tests sit beside it: whether the forced service setup applies, and whether a /L
 * value can serve as a quoted log path.
 */
#include "flows/setup_command.h"


namespace {

// The base commands hold one "%s" for the log path.
std::wstring Format(const wchar_t* format, const std::wstring& text) {
    std::wstring out = format;
    const size_t at = out.find(L"%s");
    // Only the first %s is replaced, and a format without one comes back unchanged; the path goes
    // in literally, so a % inside it is never read as a format.
    if (at != std::wstring::npos) out.replace(at, 2, text);
    return out;
}

const wchar_t* BaseCommand(const SSetupCommandInput& in) {
    const bool silent = in.bSilent != FALSE;
    switch (in.nMode) {
    case SETUP_MODE_UPGRADE:
        // /qn shows no interface and /qb! a basic one without a cancel button; every mode logs
        // verbosely to the %s path.
        return silent ? L"msiexec /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn /l*v \"%s\""
                      : L"msiexec /norestart /i \"setup.msi\" CA_UPGRADE=1 /qb! /l*v \"%s\"";
    case SETUP_MODE_MINOR:
        if (in.bPackageNewer)
            return silent ? L"msiexec /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus "
                            L"MSIENFORCEUPGRADECOMPONENTRULES=1 CA_UPGRADE=1 /qn /l*v \"%s\""
                          : L"msiexec /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus "
                            L"MSIENFORCEUPGRADECOMPONENTRULES=1 CA_UPGRADE=1 /qb! /l*v \"%s\"";
        // The same version again: the installer's own full interface when interactive.
        return silent ? L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"%s\""
                      : L"msiexec /norestart /i \"setup.msi\" /l*v \"%s\"";
    default:
        return silent ? L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"%s\""
                      : L"msiexec /norestart /i \"setup.msi\" /qb! /l*v \"%s\"";
    }
}

} // namespace

std::wstring BuildSetupCommand(const SSetupCommandInput& in) {
    std::wstring command = Format(BaseCommand(in), in.strLogPath);
    // Only the upgrade and minor modes carry CA_SERVERMODE, and a new install gets none; for
    // example, mode 1 with server mode 0 adds " CA_SERVERMODE=0".
    if (in.nMode == SETUP_MODE_UPGRADE || in.nMode == SETUP_MODE_MINOR)
        command += L" CA_SERVERMODE=" + std::to_wstring(in.nServerMode);
    command += L" CA_EXTPATH=1";
    if (!in.strExtraProperties.empty()) command += L" " + in.strExtraProperties;
    if (!in.strUserInfo.empty()) {
        std::wstring info = in.strUserInfo;
        for (wchar_t& c : info)
            if (c == L'"') c = L'\'';
        command += L" USERINFO=\"" + info + L"\"";
    }
    return command;
}

bool IsSetupSpecialCase(bool bHasInstalledProducts, bool bConsoleUserToken,
                        int nFirstUsesMsiInstaller, BOOL bSilent) {
    return bHasInstalledProducts && bConsoleUserToken && nFirstUsesMsiInstaller == 0 &&
           bSilent != FALSE;
}

bool CleanLogPathOption(const std::wstring& value, std::wstring& path) {
    std::wstring text = value;
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    // Checked after the outer pair is dropped, so "a"b" still fails.
    if (text.find(L'"') != std::wstring::npos) return false;
    path = text;
    return true;
}
