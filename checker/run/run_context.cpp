#include "run/run_context.h"

#include "allocation.h"
#include "base/check_log.h"
#include "run/command_line.h"
#include "run/dialogs.h"
#include "checker_resource.h"
#include "unattended_ui.h"
#include "discover/install_decision.h"
#include "discover/product_discovery.h"
#include "flows/setup_command.h"
#include "flows/setup_runner.h"
#include "flows/upgrade_flows.h"

namespace {

constexpr INT_PTR kDialogOk = 1;
// The answer that changes nothing: Cancel, or the single button of 121 and 109.
constexpr INT_PTR kDialogChangesNothing = 2;

} // namespace

SRunActions SRunActions::Real() {
    SRunActions actions;
    actions.askMultipleProducts = ShowMultipleProductsDialog;
    actions.askOtherProduct = ShowOtherProductDialog;
    actions.tellNewerVersion = ShowNewerVersionDialog;
    actions.tellPackageError = ShowPackageErrorDialog;
    actions.runSetup = RunSetup;
    actions.doDiffProductInstall = DoDiffProductInstall;
    actions.doMinorUpgrade = DoMinorUpgrade;
    actions.doMajorUpgrade = DoMajorUpgrade;
    actions.doCompatibleUpgrade = DoCompatibleUpgrade;
    actions.hasServerModeValue = HasServerModeValue;
    actions.stationVisible = zivo::IsWindowStationVisible;
    actions.dwUnattendedTimeoutMs = zivo::kUnattendedBoxTimeoutMs;
    return actions;
}

CRunContext::CRunContext() : m_strSetupIniPath(GetSetupIniPath()), m_actions(SRunActions::Real()) {}
CRunContext::~CRunContext() {
    // The installed editions point into nothing of the package's, but they go first.
    m_pCurrentProductInfo.reset();
    m_pInstallProductInfo.reset();
}

void CRunContext::ParseCommandLine(const std::wstring& strTail) {
    const COptionMap options = ParseOptions(strTail);
    const auto find = [&options](const wchar_t* name) { return options.find(name); };
    m_unknownOptions = UnknownOptions(options);

    // Applied in a fixed order, whatever the order on the line.
    if (find(L"S") != options.end()) bSilent = 1;
    if (find(L"PLAN") != options.end()) m_bPlan = true;
    if (find(L"O") != options.end()) m_strExtraProperties += L"CA_ONEUSERMODE=1";
    if (auto it = find(L"I"); it != options.end()) m_strUserInfo = it->second;
    if (auto it = find(L"G"); it != options.end()) {
        if (!m_strUserInfo.empty()) m_strUserInfo += L",";
        m_strUserInfo += L"infra_gen=" + it->second;
    }
    // The path goes into the install command inside double quotes of its own.
    if (auto it = find(L"L"); it != options.end() && !CleanLogPathOption(it->second, m_strMsiLogPath))
        m_strRefusedMsiLogPath = it->second;
}

int CRunContext::LoadProductInfo() {
    m_pInstallProductInfo = zivo::NewOrNull<CProductInfoIni>(m_strSetupIniPath);
    if (!m_pInstallProductInfo) {
        WriteCheckLog(L"new Install product info failed");
        m_outcome = Outcome(kOutcomeNoMemory, L"out of memory");
        return 0;
    }
    if (m_pInstallProductInfo->Load() == 0) {
        // The package is broken: say so even in a silent run.
        AskUser(IDD_PACKAGE_ERROR, m_actions.tellPackageError);
        m_outcome = m_pInstallProductInfo->IniUnreadable()
                        ? Outcome(kOutcomePackageInvalid, L"setup.ini is missing or cannot be read")
                        : Outcome(kOutcomePackageInvalid, L"setup.ini lacks the package identity");
        return 0;
    }
    m_pCurrentProductInfo = zivo::NewOrNull<CProductInfoReg>(m_strSetupIniPath);
    if (!m_pCurrentProductInfo) {
        WriteCheckLog(L"new Current product info failed");
        m_outcome = Outcome(kOutcomeNoMemory, L"out of memory");
        return 0;
    }
    m_pCurrentProductInfo->Load();  // finding nothing installed is a normal outcome
    if (!m_strRefusedMsiLogPath.empty())
        WriteCheckLog(L"Option L refused, a double quote in the path:%s",
                      m_strRefusedMsiLogPath.c_str());
    // Option L names the log of the install run only; removals keep the default.
    if (!m_strMsiLogPath.empty()) m_pCurrentProductInfo->m_strMsiLogPath = m_strMsiLogPath;
    return 1;
}

INT_PTR CRunContext::AskUser(int nDialogId, const SRunActions::Dialog& show) {
    // 102 and 118 are asked only in interactive runs; 121 and 109 also in silent ones,
    // which may have nobody in front of them.
    const bool bStationVisible = !m_actions.stationVisible || m_actions.stationVisible();
    switch (zivo::ChooseBoxPresentation(bStationVisible, bSilent != 0)) {
    case zivo::BoxPresentation::Skip:
        WriteCheckLog(L"Dialog %d not shown, nobody can see it: taken as answer %d", nDialogId,
                      static_cast<int>(kDialogChangesNothing));
        if (m_actions.noteDialogSkipped) m_actions.noteDialogSkipped(nDialogId, kDialogChangesNothing);
        return kDialogChangesNothing;
    case zivo::BoxPresentation::ShowTimeLimit: {
        const INT_PTR nAnswer = show(m_hInstance, m_actions.dwUnattendedTimeoutMs);
        if (nAnswer != kDialogTimedOut) return nAnswer;
        WriteCheckLog(L"Dialog %d closed itself after %u s: taken as answer %d", nDialogId,
                      static_cast<unsigned>(m_actions.dwUnattendedTimeoutMs / 1000),
                      static_cast<int>(kDialogChangesNothing));
        return kDialogChangesNothing;
    }
    case zivo::BoxPresentation::Show:
    default:
        return show(m_hInstance, INFINITE);
    }
}

// The decision's questions and the one flow it starts.
void CRunContext::Run() {
    if (!m_pCurrentProductInfo || !m_pInstallProductInfo) return;
    CProductInfoReg& current = *m_pCurrentProductInfo;
    const CProductInfoIni& package = *m_pInstallProductInfo;

    int status = ComputeUpdateStat(current, package, m_actions.hasServerModeValue);
    WriteCheckLog(L"install product code:%s, upgrade code:%s", package.m_strProductCode.c_str(),
                  package.m_strUpgradeCode.c_str());
    WriteCheckLog(L"update status:%d", status);
    m_nUpdateStatus = status;

    const RunOutcome cancelled = Outcome(kOutcomeCancelled, L"the removal was not confirmed");
    if (status & UPDATE_MULTIPLE) {
        if (!bSilent && AskUser(IDD_MULTIPLE_PRODUCTS, m_actions.askMultipleProducts) != kDialogOk) {
            m_outcome = cancelled;
            return;
        }
        current.m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }

    const std::wstring& productCode = package.m_strProductCode;
    switch (status) {
    case UPDATE_NEW:
        WriteCheckLog(L"DoNewInstall");
        m_outcome = m_actions.runSetup(m_strExtraProperties, m_strUserInfo, current, productCode,
                                       bSilent, SETUP_MODE_NEW);
        break;
    case UPDATE_DIFF_PRODUCT:
        if (!bSilent && AskUser(IDD_OTHER_PRODUCT, m_actions.askOtherProduct) != kDialogOk) {
            m_outcome = cancelled;
            return;
        }
        m_outcome = m_actions.doDiffProductInstall(current, productCode, bSilent,
                                                   m_strExtraProperties, m_strUserInfo);
        break;
    case UPDATE_MINOR:
    case UPDATE_MAJOR: {
        const bool bMinor = status == UPDATE_MINOR;
        if (!IsPackageVersionAllowed(current, bMinor)) {
            // Never downgrade; the user learns why even in a silent run.
            AskUser(IDD_NEWER_VERSION, m_actions.tellNewerVersion);
            m_outcome = Outcome(kOutcomeNewerInstalled, L"a newer version is installed");
            return;
        }
        const auto& flow = bMinor ? m_actions.doMinorUpgrade : m_actions.doMajorUpgrade;
        m_outcome = flow(current, productCode, bSilent, m_strExtraProperties, m_strUserInfo);
        break;
    }
    case UPDATE_COMPATIBLE:
        m_outcome = m_actions.doCompatibleUpgrade(current, productCode, bSilent,
                                                  m_strExtraProperties, m_strUserInfo);
        break;
    default:
        m_outcome = Outcome(kOutcomeNoFlow, L"no flow takes this update status");
        break;
    }
}

bool CRunContext::RefuseUnknownOptions() {
    if (m_unknownOptions.empty()) return false;
    for (const auto& strName : m_unknownOptions)
        WriteCheckLog(L"Option /%s is not known, nothing is done (known: /S /O /I /G /L /Plan)", strName.c_str());
    m_outcome = Outcome(kOutcomeUnknownOption, L"an option is not known");
    return true;
}

DWORD CRunContext::Finish() {
    // A plan says what it planned: its own run installed nothing.
    const std::wstring strWhat = m_bPlan ? PlanResultWords(m_outcome) : std::wstring(m_outcome.pszWhat);
    WriteCheckLog(L"Run result: %d (%s)", static_cast<int>(m_outcome.dwCode), strWhat.c_str());
    return m_outcome.dwCode;
}
