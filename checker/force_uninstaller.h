#pragma once
// Taking a product away without its own uninstaller, and setting up the service of
// a product just installed. One object per removal or set-up, on the caller's stack.
#include <windows.h>

#include <string>

enum {
    PRODUCT_KIND_LEGACY = 0,         // legacy streamer edition
    PRODUCT_KIND_BUSINESS = 1,       // business edition
    PRODUCT_KIND_BUSINESS_MAIN = 2,  // business edition registered as the streamer
    PRODUCT_KIND_INSTALLED = 3,      // the streamer just installed (service set-up)
    PRODUCT_KIND_NONE = 4,
};

class CForceUninstaller {
public:
    CForceUninstaller() = default;
    CForceUninstaller(const CForceUninstaller&) = delete;
    CForceUninstaller& operator=(const CForceUninstaller&) = delete;

    // 1 when every removal step succeeded.
    int ForceUninstall(const std::wstring& strProductCode, int nKind);
    // Service set-up after an install; 1 when the last service command succeeded.
    int ExecuteProcess(const std::wstring& strProductCode);

    int m_bProductInfoSet = 0;
    int m_nProductType = PRODUCT_KIND_NONE;
    std::wstring m_strProductCode;
    std::wstring m_strInstallLocation;
    std::wstring m_strDisplayName;
    std::wstring m_strProductSID;
    std::wstring m_strNkwName;
    std::wstring m_strNkwProduct;
};

// "[ForceUinst] message" in the check log.
void LogForceUinst(const wchar_t* format, ...);
