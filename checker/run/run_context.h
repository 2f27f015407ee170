#pragma once
// The checker's one application object: options of the command line, the package
// identity and the installed editions, and the decision that ties them together.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "discover/product_info.h"
#include "flows/upgrade_flows.h"

// What the decision may do to the world: ask, tell, and start a flow. The run uses
// the real dialogs and flows; tests put recorders in their place.
struct SRunActions {
    using Dialog = std::function<INT_PTR(HINSTANCE)>;
    using Flow = std::function<UpgradeFlow>;
    using Setup = std::function<void(const std::wstring& strExtraProperties,
                                     const std::wstring& strUserInfo, CProductInfoReg&,
                                     const std::wstring& strPackageProductCode, BOOL bSilent,
                                     int nSetupMode)>;

    Dialog askMultipleProducts;  // 118
    Dialog askOtherProduct;      // 102
    Dialog tellNewerVersion;     // 121
    Dialog tellPackageError;     // 109
    Setup runSetup;
    Flow doDiffProductInstall;
    Flow doMinorUpgrade;
    Flow doMajorUpgrade;
    Flow doCompatibleUpgrade;
    std::function<int(const ProductRecord&)> hasServerModeValue;

    static SRunActions Real();
};

class CRunContext {
public:
    CRunContext();
    ~CRunContext();
    CRunContext(const CRunContext&) = delete;
    CRunContext& operator=(const CRunContext&) = delete;

    // The text after the program name.
    void ParseCommandLine(const std::wstring& strTail);
    // 1 when setup.ini gave the package identity and the installed editions were read.
    int LoadProductInfo();
    // Decides how to install the package and runs that flow.
    void Run();

    HINSTANCE m_hInstance = nullptr;
    int bSilent = 0;
    std::unique_ptr<CProductInfoReg> m_pCurrentProductInfo;
    std::unique_ptr<CProductInfoIni> m_pInstallProductInfo;
    std::wstring m_strExtraProperties;
    std::wstring m_strMsiLogPath;
    std::wstring m_strRefusedMsiLogPath;  // an /L value that could not be used
    std::wstring m_strUserInfo;

    SRunActions m_actions;
};
