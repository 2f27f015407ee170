/*
 * Runs the four install flows through one routine, RunUpgradeFlow, which each flow's SFlowParams
 * row steers and whose operations come from an SFlowOps set, the real functions here. The routine
 * backs up the settings of every record due for major or compatible removal, then walks the
 * records in order: it removes one, keeps another's marks, or removes one and restores its
 * settings at once. It runs the installer only when every record was dealt with, and for some
 * flows it then writes saved updater settings back over what the installer left.
 */
#include "flows/upgrade_flows.h"

#include "base/check_log.h"
#include "discover/install_decision.h"
#include "flows/settings_carry.h"
#include "flows/setup_runner.h"
#include "flows/uninstaller.h"

// Fields in order: name, empty-list message, first removal follows the run's silent flag, failure
// message, setup mode, write back updater settings; this row logs no name and no failure line.
const SFlowParams kDiffProductFlow = {nullptr, L"DoDiffProductInstall product size error", true,
                                      nullptr, SETUP_MODE_NEW, false};
const SFlowParams kMinorFlow = {L"DoMinorUpgrade", L"DoMinorUpgrade product size error", true,
                                L"DoMinorUpgrade uninstall failed, one product uninstall failed.",
                                SETUP_MODE_MINOR, true};
const SFlowParams kMajorFlow = {L"DoMajorUpgrade", L"DoMajorUpgrade product size error", false,
                                L"DoMajorUpgrade uninstall failed, one product uninstall failed.",
                                SETUP_MODE_UPGRADE, true};
// The compatible flow reports its failure under the major flow's name.
const SFlowParams kCompatibleFlow = {L"DoCompatibleUpgrade", L"Current Product size error", false,
                                     L"DoMajorUpgrade uninstall failed", SETUP_MODE_UPGRADE,
                                     false};

// RunUpgradeFlow calls only through these members, so any other set of operations sees each call
// in the same order.
SFlowOps SFlowOps::Real() {
    SFlowOps ops;
    ops.backupProduct = BackupProductSettings;
    ops.restoreProduct = RestoreProductSettings;
    ops.backupCompatible = BackupCompatibleSettings;
    ops.restoreCompatible = RestoreCompatibleSettings;
    ops.keepMarks = KeepProductMarks;
    ops.uninstall = RunUninstall;
    ops.setup = RunSetup;
    ops.writeUpdaterSettings = WriteUpdaterSettings;
    return ops;
}

namespace {

// Only these two statuses have their settings backed up before removal and restored after it.
bool IsRemovedWithSettings(int status) {
    return status == UPDATE_MAJOR || status == UPDATE_COMPATIBLE;
}

} // namespace

RunOutcome RunUpgradeFlow(const SFlowParams& params, const SFlowOps& ops, CProductInfoReg& current,
                    const std::wstring& strPackageProductCode, BOOL bSilent,
                    const std::wstring& strExtraProperties, const std::wstring& strUserInfo) {
    if (params.pszName) WriteCheckLog(L"%s", params.pszName);
    auto& records = current.m_vecCurrentInstallProduct;
    if (records.empty()) {
        WriteCheckLog(L"%s", params.pszEmptyMessage);
        return Outcome(kOutcomeNoFlow, L"no installed edition for the flow");
    }

    // All backups are taken before any removal runs.
    for (auto& record : records) {
        if (!IsRemovedWithSettings(record->m_nUpdateStat)) continue;
        if (record->pCompatible) ops.backupCompatible(*record);
        else ops.backupProduct(*record);
    }

    size_t dealtWith = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        ProductRecord& record = *records[i];
        // Only the first record may follow the run's flag: with bFirstUsesRunSilent and bSilent
        // FALSE, record 0 is removed with FALSE and records 1 and later with TRUE; without the
        // flag all are TRUE.
        const BOOL bRemoveSilent = (i == 0 && params.bFirstUsesRunSilent) ? bSilent : TRUE;
        switch (record.m_nUpdateStat) {
        case UPDATE_DIFF_PRODUCT:
            if (ops.uninstall(record, strPackageProductCode, bRemoveSilent)) ++dealtWith;
            break;
        case UPDATE_MINOR:
            ops.keepMarks(record);  // upgraded in place by the installer
            ++dealtWith;
            break;
        case UPDATE_MAJOR:
        case UPDATE_COMPATIBLE:
            // The restore below runs whether or not the removal succeeded.
            if (ops.uninstall(record, strPackageProductCode, bRemoveSilent)) ++dealtWith;
            // Back whatever the removal did, before the next record is touched.
            if (record.pCompatible) ops.restoreCompatible(record);
            else ops.restoreProduct(record);
            break;
        // A record with any other status is not counted, so that record alone stops the install.
        default:
            break;
        }
    }
    // Example: three records, one removal fails, dealtWith is 2, so the failure is logged and
    // setup never runs.
    if (dealtWith != records.size()) {
        if (params.pszFailedMessage) WriteCheckLog(L"%s", params.pszFailedMessage);
        return Outcome(kOutcomeRemovalFailed, L"an installed edition could not be removed, nothing was installed");
    }

    const RunOutcome outcome = ops.setup(strExtraProperties, strUserInfo, current,
                                         strPackageProductCode, bSilent, params.nSetupMode);

    // Only the minor and major rows set this.
    if (!params.bWriteBackUpdaterSettings) return outcome;
    // Put back whatever the installer did.
    for (auto& record : records) {
        // Only major records that saved their updater settings get them written back.
        if (record->m_nUpdateStat == UPDATE_MAJOR && record->bUpdaterSettingsSaved)
            ops.writeUpdaterSettings(record->strUpdaterPlatform, record->nEnableUpgradeEx,
                                     record->nNeverRemindMe);
    }
    return outcome;
}

// Defines each flow as a function of the UpgradeFlow signature that runs RunUpgradeFlow with its
// row and the real operations.
#define ZIVO_FLOW(name, params)                                                                 \
    RunOutcome name(CProductInfoReg& current, const std::wstring& strPackageProductCode,          \
                    BOOL bSilent, const std::wstring& strExtraProperties,                        \
                    const std::wstring& strUserInfo) {                                           \
        return RunUpgradeFlow(params, SFlowOps::Real(), current, strPackageProductCode, bSilent,        \
                       strExtraProperties, strUserInfo);                                         \
    }
ZIVO_FLOW(DoDiffProductInstall, kDiffProductFlow)
ZIVO_FLOW(DoMinorUpgrade, kMinorFlow)
ZIVO_FLOW(DoMajorUpgrade, kMajorFlow)
ZIVO_FLOW(DoCompatibleUpgrade, kCompatibleFlow)
#undef ZIVO_FLOW
