/*
 * Carries out the forced removal as a fixed chain. SetProductInfo fills the object's facts from
 * the uninstall entry, the Windows Installer records and the updater names, and every later step
 * reads those members instead of taking arguments. ForceUninstall runs the steps in the order of
 * kForceSteps and stops at the first required one that fails. ForeseeSteps walks the same order to
 * report commands without running them.
 */
#include "forced/force_uninstaller.h"

#include "base/existing_file.h"
#include "base/process_launch.h"
#include "discover/product_discovery.h"
#include "forced/force_log.h"
#include "forced/installer_records.h"
#include "forced/product_folder.h"
#include "forced/program_files.h"
#include "forced/updater_unregister.h"
#include "registry.h"

namespace {

// Both write the step's name as ForceStepName gives it; StepFailed returns 0 so ForceUninstall can
// return its result directly.
void LogStep(ForceStep step) { LogForceUinst(L"ForceUninstall - %s...", ForceStepName(step)); }
int StepFailed(ForceStep step) {
    LogForceUinst(L"ForceUninstall - %s failed", ForceStepName(step));
    return 0;
}

} // namespace

// These names match what ForceUninstall logs for each step; any value outside the enum is named as
// the shortcut step.
const wchar_t* ForceStepName(ForceStep step) {
    switch (step) {
    case ForceStep::ProductInfo: return L"SetProductInfo";
    case ForceStep::Service: return L"TerminateProcess";
    case ForceStep::Updater: return L"Uninstall NKW";
    case ForceStep::Records: return L"RemoveRegistry";
    case ForceStep::Folder: return L"RemoveProgramFiles";
    case ForceStep::Shortcuts:
    default: return L"RemoveShortcut";
    }
}

// Failure in the facts, service, records or folder step ends the removal with 0; the updater and
// shortcut results are ignored, so 1 means only that the required steps succeeded.
int CForceUninstaller::ForceUninstall(const std::wstring& strProductCode, int nKind) {
    LogForceUinst(L"ForceUninstall - TVS:%d GUID:%s", nKind, strProductCode.c_str());

    LogStep(ForceStep::ProductInfo);
    m_bProductInfoSet = SetProductInfo(strProductCode, nKind, 1);
    if (!m_bProductInfoSet) return StepFailed(ForceStep::ProductInfo);

    LogStep(ForceStep::Service);
    if (!TerminateProcess()) return StepFailed(ForceStep::Service);

    // The updater's own troubles never stop the removal.
    LogStep(ForceStep::Updater);
    UninstallNKW();

    LogStep(ForceStep::Records);
    if (!RemoveRegistry(nKind)) return StepFailed(ForceStep::Records);

    LogStep(ForceStep::Folder);
    if (!RemoveProgramFiles()) return StepFailed(ForceStep::Folder);

    LogStep(ForceStep::Shortcuts);
    RemoveShortcut();
    return 1;
}

// Only the first two steps can stop the forecast; the stopping step is still pushed, so steps ends
// with it, and later steps are listed without commands.
bool CForceUninstaller::ForeseeSteps(const std::wstring& strProductCode, int nKind,
                                     std::vector<ForeseenStep>& steps, ForceStep* pStopsAt) {
    steps.clear();
    for (const ForceStep step : kForceSteps) {
        ForeseenStep foreseen{step, {}};
        bool bStops = false;
        switch (step) {
        case ForceStep::ProductInfo:
            // Reads only, as the removal's first step does.
            bStops = SetProductInfo(strProductCode, nKind, 1) == 0;
            break;
        case ForceStep::Service:
            // These commands rest on the kind and location the ProductInfo step just stored.
            foreseen.commands = ServiceStopCommands();
            // A service executable that is not there cannot be started.
            bStops = !IsExistingFile(ServiceExecutable());
            break;
        default:
            break;
        }
        steps.push_back(foreseen);
        if (bStops) {
            *pStopsAt = step;
            return false;
        }
    }
    return true;
}

int CForceUninstaller::SetProductInfo(const std::wstring& strProductCode, int nKind,
                                      int bWithUpdater) {
    // An unknown kind or an empty code fails before any member is written.
    if (GetProductKindRow(nKind) == nullptr || strProductCode.empty()) return 0;
    m_nProductType = nKind;
    // The code is stored and then upper-cased in place; that upper form names the uninstall key
    // and later feeds PackProductCode through FindProductSID.
    m_strProductCode = strProductCode;
    ::CharUpperBuffW(m_strProductCode.data(), static_cast<DWORD>(m_strProductCode.size()));

    // bResult becomes 1 only when the entry has both values and the location is a full path; each
    // later check is ANDed in.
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

    // FindProductSID runs even when bResult is already 0, because &= always evaluates its right
    // side, so its search and log lines happen either way. Example: entry ok, record found,
    // updater names missing gives 1 & 1 & 0 = 0.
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
    const SBoundedRun run = RunHiddenWithin(command, m_dwProgramLimitMs);
    if (run.end == BoundedRunEnd::NotStarted) {
        LogForceUinst(L"ExecuteProcess - [%s] failed!", command.c_str());
        return EXECUTE_NOT_STARTED;
    }
    if (run.end == BoundedRunEnd::TimedOut) {
        LogForceUinst(L"ExecuteProcess - [%s] still running after %u ms, ended", command.c_str(),
                      static_cast<unsigned>(m_dwProgramLimitMs));
        return EXECUTE_TIMED_OUT;
    }
    LogForceUinst(L"ExecuteProcess - ok [%s] ", command.c_str());
    return EXECUTE_OK;
}

std::vector<std::wstring> CForceUninstaller::ServiceStopCommands() const {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return {};
    return {BuildProductCommandLine(m_strInstallLocation, row->pszSubfolder, row->pszServiceExe, L"-x"),
            BuildProductCommandLine(m_strInstallLocation, row->pszSubfolder, row->pszServiceExe, L"-u")};
}

std::wstring CForceUninstaller::ServiceExecutable() const {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return {};
    return m_strInstallLocation + L"\\" + row->pszSubfolder + L"\\" + row->pszServiceExe;
}

int CForceUninstaller::TerminateProcess() {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return 0;
    // Unregistering with -u is tried only after -x ended within the limit; either failure gives 0.
    if (ExecuteProcess(row->pszServiceExe, L"-x") != EXECUTE_OK) return 0;
    return ExecuteProcess(row->pszServiceExe, L"-u") == EXECUTE_OK ? 1 : 0;
}

int CForceUninstaller::ExecuteProcess(const std::wstring& strProductCode) {
    LogForceUinst(L"ExecuteProcess - TVS:%d GUID:%s", PRODUCT_KIND_INSTALLED,
                  strProductCode.c_str());
    // Facts already gathered by an earlier call are reused; otherwise they are read for the
    // installed kind without the updater names.
    if (!m_bProductInfoSet) {
        m_bProductInfoSet = SetProductInfo(strProductCode, PRODUCT_KIND_INSTALLED, 0);
        if (!m_bProductInfoSet) return 0;
    }
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return 0;
    // The certificate tool's result is ignored; only -i and then -r decide the 1.
    ExecuteProcess(kCertificateToolExe, L"-g");
    if (ExecuteProcess(row->pszServiceExe, L"-i") != EXECUTE_OK) return 0;
    return ExecuteProcess(row->pszServiceExe, L"-r") == EXECUTE_OK ? 1 : 0;
}

int CForceUninstaller::FindProductSID() {
    // An empty SID means no own Windows Installer record was found, which makes SetProductInfo
    // return 0.
    m_strProductSID = FindOwnProductSID(m_strDisplayName, m_strProductCode, m_bWindows64);
    return m_strProductSID.empty() ? 0 : 1;
}

int CForceUninstaller::RemoveRegistry(int nKind) {
    // The row comes from nKind as passed, not from the stored kind; with no row the settings key
    // is null and RemoveInstallerRecords skips it.
    const ProductKindRow* row = GetProductKindRow(nKind);
    return RemoveInstallerRecords({
        .strProductCode = m_strProductCode,
        .strProductSID = m_strProductSID,
        .strInstallLocation = m_strInstallLocation,
        .pszSettingsKey = row != nullptr ? row->pszSettingsKey : nullptr,
        .bWindows64 = m_bWindows64,
        .deleteKeyTree = m_deleteKeyTree,
    });
}

int CForceUninstaller::RemoveProgramFiles() {
    const ProductKindRow* row = KindRow();
    if (row == nullptr) return 0;
    return RemoveProductFolder(m_strInstallLocation, row->pszSubfolder);
}

int CForceUninstaller::RemoveShortcut() { return RemoveProductShortcuts(m_strDisplayName); }

int CForceUninstaller::GetShortcutPath(int nCsidl, std::wstring& strPath) {
    return FindShortcutPath(nCsidl, m_strDisplayName, strPath);
}

// Fills the two updater names that UninstallNKW later passes on; SetProductInfo ANDs this result
// only when bWithUpdater is set.
int CForceUninstaller::FindProductNKW(int nKind) {
    return FindUpdaterNames(nKind, m_strNkwName, m_strNkwProduct);
}

void CForceUninstaller::UninstallNKW() {
    UnregisterFromUpdater(m_strNkwName, m_strNkwProduct, m_nProductType, m_updaterCalls);
}
