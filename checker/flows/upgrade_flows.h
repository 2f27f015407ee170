#pragma once
// The flows that carry settings across the removal of installed editions and
// then install the package. Each takes the installed editions, the package's
// ProductCode, the run's silent flag, the extra installer properties and the
// user information.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/product_info.h"
#include "base/run_outcome.h"

// One signature for all four flows; the outcome is the install's, or why nothing
// was installed.
using UpgradeFlow = RunOutcome(CProductInfoReg& current, const std::wstring& strPackageProductCode,
                         BOOL bSilent, const std::wstring& strExtraProperties,
                         const std::wstring& strUserInfo);

UpgradeFlow DoDiffProductInstall;  // another edition installed
UpgradeFlow DoMinorUpgrade;        // the same product, upgraded in place
UpgradeFlow DoMajorUpgrade;        // the same upgrade line or updater identity
UpgradeFlow DoCompatibleUpgrade;   // an edition setup.ini lists as compatible

// What distinguishes the four flows.
struct SFlowParams {
    const wchar_t* pszName;            // logged first; null: nothing
    const wchar_t* pszEmptyMessage;    // the list is empty
    bool bFirstUsesRunSilent;          // first removal with the run's silent flag, else silent
    const wchar_t* pszFailedMessage;   // a record was not dealt with; null: nothing
    int nSetupMode;
    bool bWriteBackUpdaterSettings;
};
extern const SFlowParams kDiffProductFlow;
extern const SFlowParams kMinorFlow;
extern const SFlowParams kMajorFlow;
extern const SFlowParams kCompatibleFlow;

// The operations a flow uses; the real ones unless a test records them.
struct SFlowOps {
    std::function<BOOL(ProductRecord&)> backupProduct, restoreProduct;
    std::function<BOOL(ProductRecord&)> backupCompatible, restoreCompatible;
    std::function<BOOL(ProductRecord&)> keepMarks;
    std::function<BOOL(ProductRecord&, const std::wstring&, BOOL)> uninstall;
    std::function<RunOutcome(const std::wstring&, const std::wstring&, CProductInfoReg&,
                             const std::wstring&, BOOL, int)>
        setup;
    std::function<void(const std::wstring&, DWORD, DWORD)> writeUpdaterSettings;

    static SFlowOps Real();
};

RunOutcome RunUpgradeFlow(const SFlowParams& params, const SFlowOps& ops, CProductInfoReg& current,
                    const std::wstring& strPackageProductCode, BOOL bSilent,
                    const std::wstring& strExtraProperties, const std::wstring& strUserInfo);
