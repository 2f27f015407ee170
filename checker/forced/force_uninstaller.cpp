#include "forced/force_uninstaller.h"

#include <cstdarg>
#include <cwchar>

#include "run/check_log.h"
#include "flows/process_launch.h"
#include "discover/product_discovery.h"
#include "registry.h"

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

} // namespace

std::wstring BuildProductCommandLine(const std::wstring& strInstallLocation,
                                     const std::wstring& strSubfolder, const std::wstring& strExe,
                                     const wchar_t* pszArgs) {
    std::wstring command =
        L"\"" + strInstallLocation + L"\\" + strSubfolder + L"\\" + strExe + L"\"";
    if (pszArgs != nullptr) command += L" " + std::wstring(pszArgs);
    return command;
}

std::wstring TrimTrailingBackslashes(const std::wstring& strPath) {
    const size_t end = strPath.find_last_not_of(L'\\');
    return end == std::wstring::npos ? std::wstring() : strPath.substr(0, end + 1);
}

bool IsFullyQualifiedFolder(const std::wstring& strPath) {
    if (strPath.size() >= 2 && IsAsciiLetter(strPath[0]) && strPath[1] == L':')
        return strPath.size() == 2 || strPath[2] == L'\\';
    // "\\server\share": both names present.
    if (strPath.size() < 5 || strPath.compare(0, 2, L"\\\\") != 0) return false;
    const size_t shareStart = strPath.find(L'\\', 2);
    return shareStart != std::wstring::npos && shareStart > 2 && shareStart + 1 < strPath.size() &&
           strPath[shareStart + 1] != L'\\';
}

void LogForceUinst(const wchar_t* format, ...) {
    wchar_t message[511];
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(message, 510, format, args);
    va_end(args);
    message[n < 0 ? 510 : n] = L'\0';
    WriteCheckLog(L"[ForceUinst] %s", message);
}

int CForceUninstaller::ForceUninstall(const std::wstring& strProductCode, int nKind) {
    LogForceUinst(L"ForceUninstall - TVS:%d GUID:%s", nKind, strProductCode.c_str());

    LogForceUinst(L"ForceUninstall - SetProductInfo...");
    m_bProductInfoSet = SetProductInfo(strProductCode, nKind, 1);
    if (!m_bProductInfoSet) {
        LogForceUinst(L"ForceUninstall - SetProductInfo failed");
        return 0;
    }

    LogForceUinst(L"ForceUninstall - TerminateProcess...");
    if (!TerminateProcess()) {
        LogForceUinst(L"ForceUninstall - TerminateProcess failed");
        return 0;
    }

    // The updater's own troubles never stop the removal.
    LogForceUinst(L"ForceUninstall - Uninstall NKW...");
    UninstallNKW();

    LogForceUinst(L"ForceUninstall - RemoveRegistry...");
    if (!RemoveRegistry(nKind)) {
        LogForceUinst(L"ForceUninstall - RemoveRegistry failed");
        return 0;
    }

    LogForceUinst(L"ForceUninstall - RemoveProgramFiles...");
    if (!RemoveProgramFiles()) {
        LogForceUinst(L"ForceUninstall - RemoveProgramFiles failed");
        return 0;
    }

    LogForceUinst(L"ForceUninstall - RemoveShortcut...");
    RemoveShortcut();
    return 1;
}

int CForceUninstaller::SetProductInfo(const std::wstring& strProductCode, int nKind,
                                      int bWithUpdater) {
    if (GetProductKindRow(nKind) == nullptr || strProductCode.empty()) return 0;
    m_nProductType = nKind;
    m_strProductCode = strProductCode;
    ::CharUpperBuffW(m_strProductCode.data(), static_cast<DWORD>(m_strProductCode.size()));

    int bResult = 0;
    CRegistry uninstall = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!uninstall.SetKey(std::wstring(kUninstallKeyPath) + L"\\" + m_strProductCode, FALSE)) {
        LogForceUinst(L"SetProductInfo - SetKey failed");
    } else if (uninstall.IsValueExist(L"DisplayName") &&
               uninstall.IsValueExist(L"InstallLocation")) {
        m_strDisplayName = uninstall.GetStringValue(L"DisplayName");
        m_strInstallLocation = TrimTrailingBackslashes(uninstall.GetStringValue(L"InstallLocation"));
        // An empty or relative location would put the product folder below the
        // current drive or folder, which the removal would then delete.
        if (IsFullyQualifiedFolder(m_strInstallLocation)) {
            bResult = 1;
        } else {
            LogForceUinst(L"SetProductInfo - InstallLocation is not a full path (%s)",
                          m_strInstallLocation.c_str());
        }
    }

    bResult &= FindProductSID();
    LogForceUinst(L"SetProductInfo - FindProductSID bRC:%d", bResult);
    if (bWithUpdater) {
        bResult &= FindProductNKW(nKind);
        LogForceUinst(L"SetProductInfo - FindProductNKW bRC:%d", bResult);
    }
    return bResult;
}

ExecuteResult CForceUninstaller::ExecuteProcess(const std::wstring& strExe, const wchar_t* pszArgs) {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return EXECUTE_NOT_STARTED;
    const std::wstring command =
        BuildProductCommandLine(m_strInstallLocation, row->pszSubfolder, strExe, pszArgs);
    if (!RunHiddenAndWait(command)) {
        LogForceUinst(L"ExecuteProcess - [%s] failed!", command.c_str());
        return EXECUTE_NOT_STARTED;
    }
    LogForceUinst(L"ExecuteProcess - ok [%s] ", command.c_str());
    return EXECUTE_OK;
}

int CForceUninstaller::TerminateProcess() {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return 0;
    if (ExecuteProcess(row->pszServiceExe, L"-x") != EXECUTE_OK) return 0;
    return ExecuteProcess(row->pszServiceExe, L"-u") == EXECUTE_OK ? 1 : 0;
}

int CForceUninstaller::ExecuteProcess(const std::wstring& strProductCode) {
    LogForceUinst(L"ExecuteProcess - TVS:%d GUID:%s", PRODUCT_KIND_INSTALLED,
                  strProductCode.c_str());
    if (!m_bProductInfoSet) {
        m_bProductInfoSet = SetProductInfo(strProductCode, PRODUCT_KIND_INSTALLED, 0);
        if (!m_bProductInfoSet) return 0;
    }
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return 0;
    ExecuteProcess(kCertificateToolExe, L"-g");
    if (ExecuteProcess(row->pszServiceExe, L"-i") != EXECUTE_OK) return 0;
    return ExecuteProcess(row->pszServiceExe, L"-r") == EXECUTE_OK ? 1 : 0;
}
