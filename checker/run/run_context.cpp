/*
 * Holds the whole state of one run, which VetragoMain drives in a fixed order: ParseCommandLine,
 * RefuseUnknownOptions, LoadProductInfo, Run, Finish. m_outcome carries the result through those
 * steps. It starts as "nothing was decided", may be replaced by a refused option, a failed load,
 * the plan's foreseen end or what applying the plan returns, and Finish turns it into the exit
 * code. Everything that changes the machine or asks the user goes through m_actions.
 */
#include "run/run_context.h"

#include "allocation.h"
#include "apply/apply_plan.h"
#include "base/check_log.h"
#include "run/command_line.h"
#include "run/dialogs.h"
#include "unattended_ui.h"
#include "discover/install_decision.h"
#include "discover/product_discovery.h"
#include "flows/settings_carry.h"
#include "flows/setup_command.h"
#include "flows/setup_runner.h"
#include "flows/uninstaller.h"
#include "plan/plan_run.h"

// The production operations. The constructor installs them, and replacing m_actions afterwards
// changes what Run carries out without touching the decision.
SRunActions SRunActions::Real() {
    SRunActions actions;
    actions.showDialog = ShowDialog;
    actions.backupProduct = BackupProductSettings;
    actions.restoreProduct = RestoreProductSettings;
    actions.backupCompatible = BackupCompatibleSettings;
    actions.restoreCompatible = RestoreCompatibleSettings;
    actions.keepMarks = KeepProductMarks;
    actions.uninstall = RunUninstall;
    actions.runSetup = RunSetup;
    actions.writeUpdaterSettings = WriteUpdaterSettings;
    actions.hasServerModeValue = HasServerModeValue;
    actions.stationVisible = zivo::IsWindowStationVisible;
    actions.dwUnattendedTimeoutMs = zivo::kUnattendedBoxTimeoutMs;
    return actions;
}
CRunContext::CRunContext() : m_strSetupIniPath(GetSetupIniPath()), m_actions(SRunActions::Real()) {}
// The installed editions are released before the package description.
CRunContext::~CRunContext() {
    // The installed editions point into nothing of the package's, but they go first.
    m_pCurrentProductInfo.reset();
    m_pInstallProductInfo.reset();
}

// Options are looked up by upper-case name, and unknown names are kept only for
// RefuseUnknownOptions to log and refuse.
void CRunContext::ParseCommandLine(const std::wstring& strTail) {
    const COptionMap options = ParseOptions(strTail);
    const auto find = [&options](const wchar_t* name) { return options.find(name); };
    m_unknownOptions = UnknownOptions(options);

    // Applied in a fixed order, whatever the order on the line.
    if (find(L"S") != options.end()) bSilent = true;
    if (find(L"PLAN") != options.end()) m_bPlan = true;
    if (find(L"O") != options.end()) m_strExtraProperties += L"CA_ONEUSERMODE=1";
    if (auto it = find(L"I"); it != options.end()) m_strUserInfo = it->second;
    // /G is appended after /I, joined by a comma. For example, /I abc /G 7 gives
    // "abc,infra_gen=7", and /G 7 alone gives "infra_gen=7".
    if (auto it = find(L"G"); it != options.end()) {
        if (!m_strUserInfo.empty()) m_strUserInfo += L",";
        m_strUserInfo += L"infra_gen=" + it->second;
    }
    // The path goes into the install command inside double quotes of its own.
    if (auto it = find(L"L"); it != options.end() && !CleanLogPathOption(it->second, m_strMsiLogPath))
        m_strRefusedMsiLogPath = it->second;
}

// The package description is read before the installed editions. On a rejected setup.ini the
// return comes before CProductInfoReg is made, so m_pCurrentProductInfo stays null and the plan
// input carries only the rejection.
int CRunContext::LoadProductInfo() {
    m_pInstallProductInfo = zivo::NewOrNull<CProductInfoIni>(m_strSetupIniPath);
    if (!m_pInstallProductInfo) {
        WriteCheckLog(L"new Install product info failed");
        m_outcome = Outcome(kOutcomeNoMemory, L"out of memory");
        return 0;
    }
    // IniUnreadable separates a file that could not be read from one read without the identity;
    // both map to kOutcomePackageInvalid with different words.
    if (m_pInstallProductInfo->Load() == 0) {
        // The plan tells the user (109) and ends with this.
        m_bPackageRejected = true;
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
    // The load result is not checked, and an empty installed list goes on into the decision.
    m_pCurrentProductInfo->Load();  // finding nothing installed is a normal outcome
    // A refused /L value left m_strMsiLogPath empty, so the run keeps the default log.
    if (!m_strRefusedMsiLogPath.empty())
        WriteCheckLog(L"Option L refused, a double quote in the path:%s",
                      m_strRefusedMsiLogPath.c_str());
    // Option L names the log of the install run only; removals keep the default.
    if (!m_strMsiLogPath.empty()) m_pCurrentProductInfo->m_strMsiLogPath = m_strMsiLogPath;
    return 1;
}

// Builds the plan input from the parsed options and loaded infos. The rejected outcome is passed
// along so the plan can report it, and m_nUpdateStatus is copied from the plan for NotePlanFacts.
void CRunContext::Run() {
    SPlanInput input;
    input.pCurrent = m_pCurrentProductInfo.get();
    input.pPackage = m_pInstallProductInfo.get();
    input.bPackageRejected = m_bPackageRejected;
    input.rejected = m_outcome;
    input.bSilent = bSilent;
    input.strExtraProperties = m_strExtraProperties;
    input.strUserInfo = m_strUserInfo;
    // Without a station-visibility callback the station counts as visible.
    input.bStationVisible = !m_actions.stationVisible || m_actions.stationVisible();
    input.dwUnattendedTimeoutMs = m_actions.dwUnattendedTimeoutMs;
    input.hasServerModeValue = m_actions.hasServerModeValue;
    input.bForesee = m_bPlan;
    m_plan = PlanRun(input);
    m_nUpdateStatus = m_plan.nUpdateStatus;
    // A plan without steps leaves m_outcome as it was, for example the package rejection or
    // "nothing was decided".
    if (m_plan.steps.empty()) return;
    // A plan run ends where its plan foresees the run would end.
    if (m_bPlan) {
        m_outcome = m_plan.foresight.end;
        return;
    }
    const std::wstring strPackageProductCode =
        m_pInstallProductInfo ? m_pInstallProductInfo->m_strProductCode : std::wstring();
    // ApplyRunPlan receives the current outcome and returns the one the run ends with.
    m_outcome = ApplyRunPlan(m_plan, m_pCurrentProductInfo.get(), strPackageProductCode, m_actions, m_hInstance,
                             m_outcome);
}

// Every unknown name gets its own log line, not just the first.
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
