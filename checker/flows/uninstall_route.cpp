#include "flows/uninstall_route.h"

#include "discover/install_decision.h"

UninstallRoute ChooseUninstallRoute(bool bConsoleUserToken, int nUseMsiInstaller, BOOL bSilent) {
    if (nUseMsiInstaller == 1) return UninstallRoute::WindowsInstaller;
    if (!bSilent) return UninstallRoute::AsIs;
    return bConsoleUserToken ? UninstallRoute::Forced : UninstallRoute::ResponseFile;
}

ProductKind ChooseForceKind(int nUpdateStat, const std::wstring& strProductId,
                            const std::function<std::wstring()>& readServerKeyProductId) {
    if ((nUpdateStat & UPDATE_COMPATIBLE) == 0) return PRODUCT_KIND_LEGACY;
    // Exact comparisons: the codes are compared as stored, not as GUIDs.
    if (strProductId == kBusinessProductCode && readServerKeyProductId() == strProductId)
        return PRODUCT_KIND_BUSINESS_MAIN;
    return PRODUCT_KIND_BUSINESS;
}

std::wstring BuildMsiUninstallCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strLogPath, BOOL bSilent) {
    return strUninstallString + (bSilent ? L" /qn /l*v \"" : L" /l*v \"") + strLogPath + L"\"";
}

std::wstring BuildResponseFileCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strFolder) {
    return strUninstallString + L" -s -f1\"" + strFolder + L"\\uninst.iss\"";
}

