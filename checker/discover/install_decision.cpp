/*
 * Classifies each discovered edition against the package, folds the results into the run's update
 * status, then gates on version. ComputeUpdateStat compares each record, tries the compatible list
 * only for a different product, and stores the status in the record; the first record alone sets
 * the overall status and supplies the installed version.
 */
#include "discover/install_decision.h"

#include "base/check_log.h"
#include "module_info.h"
#include "discover/product_discovery.h"
#include "text.h"
#include "version_compare.h"

int CompareWithPackage(const ProductRecord& record, const CProductInfoIni& package) {
    const bool sameProduct = zivo::SameTextNoCase(record.strProductCode, package.m_strProductCode);
    const bool sameUpgrade = zivo::SameTextNoCase(record.strUpgradeCode, package.m_strUpgradeCode);
    // Both codes equal: cloud-enabled counts as a different product; otherwise m_bUseMsiInstaller
    // 1, set by FindUninstallEntry, means a minor update and anything else major.
    if (sameProduct && sameUpgrade) {
        if (record.nCloudEnable != 0) return UPDATE_DIFF_PRODUCT;
        return record.m_bUseMsiInstaller == 1 ? UPDATE_MINOR : UPDATE_MAJOR;
    }
    if (sameUpgrade) return UPDATE_MAJOR;
    if (sameProduct) return UPDATE_DIFF_PRODUCT;
    // Neither code equal: matching updater platform and product still mean a major update.
    if (zivo::SameTextNoCase(record.strUpdaterPlatform, package.m_strUpdaterPlatform) &&
        zivo::SameTextNoCase(record.strUpdaterProduct, package.m_strUpdaterProduct))
        return UPDATE_MAJOR;
    return UPDATE_DIFF_PRODUCT;
}

int FindCompatible(const CProductInfoReg& current, ProductRecord& record, int* pnForceSteMode) {
    // All three identifiers must match with case ignored; the first matching entry wins.
    for (const auto& entry : current.m_vecCompatibles) {
        if (zivo::SameTextNoCase(entry->strProductId, record.strProductCode) &&
            zivo::SameTextNoCase(entry->strUpgradeId, record.strUpgradeCode) &&
            zivo::SameTextNoCase(entry->strUpdaterPlatform, record.strUpdaterPlatform)) {
            record.pCompatible = entry.get();
            if (pnForceSteMode) *pnForceSteMode = entry->nForceSteMode;
            return 1;
        }
    }
    return 0;
}

int ComputeUpdateStat(CProductInfoReg& current, const CProductInfoIni& package,
                      const std::function<int(const ProductRecord&)>& hasServerModeValue) {
    auto& records = current.m_vecCurrentInstallProduct;
    WriteCheckLog(L"strProductCode:%s, strUpgradeCode:%s", package.m_strProductCode.c_str(),
                  package.m_strUpgradeCode.c_str());
    WriteCheckLog(L"CurrentInstallProduct size:%d", static_cast<int>(records.size()));
    if (records.empty()) return UPDATE_NEW;

    if (records.size() == 1) {
        ProductRecord& record = *records.front();
        int status = CompareWithPackage(record, package);
        int nForceSteMode = 0;
        // With one record a compatible entry turns a different product into UPDATE_COMPATIBLE, and
        // a non-zero FORCESTEMODE forces server mode for the run.
        if (status == UPDATE_DIFF_PRODUCT && FindCompatible(current, record, &nForceSteMode)) {
            status = UPDATE_COMPATIBLE;
            if (nForceSteMode != 0) current.m_bForceServerMode = 1;
        }
        record.m_nUpdateStat = status;
        return status;
    }

    // Example with two records: a first record that compares as a different product and for which
    // the predicate gives 0 yields UPDATE_MAJOR | UPDATE_MULTIPLE, whatever the second is.
    int overall = UPDATE_NEW;
    for (size_t i = 0; i < records.size(); ++i) {
        ProductRecord& record = *records[i];
        int status = CompareWithPackage(record, package);
        if (i == 0) {
            // Editions that know their server mode need no question; otherwise the
            // user confirms, and a different first edition still goes the major way.
            if (hasServerModeValue(record) == 1)
                overall = status;
            else
                overall = (status == UPDATE_DIFF_PRODUCT ? UPDATE_MAJOR : status) | UPDATE_MULTIPLE;
        } else if (status == UPDATE_DIFF_PRODUCT) {
            int nForceSteMode = 0;
            // Only later records reach the compatible check here; their own status changes but the
            // overall one does not.
            if (FindCompatible(current, record, &nForceSteMode)) status = UPDATE_COMPATIBLE;
        }
        record.m_nUpdateStat = status;
    }
    return overall;
}

int ComputeUpdateStat(CProductInfoReg& current, const CProductInfoIni& package) {
    return ComputeUpdateStat(current, package, HasServerModeValue);
}

int IsVersionAllowed(const std::wstring& packageVersion, const std::wstring& installedVersion,
                     bool bMinor) {
    const int order = CompareVersion(packageVersion, installedVersion);
    // Equal versions, order 0, pass a minor upgrade but not a major one.
    return (bMinor ? order >= 0 : order > 0) ? 1 : 0;
}

std::wstring GetPackageVersion() {
    DWORD low = 0, high = 0;
    std::wstring text;
    // Empty text when the product version cannot be read.
    if (!GetModuleVersion(&low, &high, &text, VERSION_KIND_PRODUCT)) return {};
    return text;
}

int IsPackageVersionAllowed(const CProductInfoReg& current, bool bMinor) {
    const auto& records = current.m_vecCurrentInstallProduct;
    // With no record the installed version is empty text for the comparison.
    const std::wstring installed = records.empty() ? std::wstring() : records.front()->strVersion;
    return IsVersionAllowed(GetPackageVersion(), installed, bMinor);
}
