/*
 * Builds action and flow-operation objects whose callbacks record into an SRunPlan what a real run
 * would do, instead of doing it. PlanRunActions starts from the real actions and swaps in
 * recorders for the dialogs, the setup and the four upgrade flows. Each flow recorder runs
 * RunUpgradeFlow with PlanFlowOps, whose backup, uninstall and setup callbacks read the registry
 * and note names, routes and commands. Every lambda captures the plan by reference, and
 * PlanProductFor finds or adds each installed record's entry, keyed by the record's address.
 */
#include "plan/plan_recorders.h"



#include "discover/install_decision.h"
#include "discover/product_discovery.h"
#include "base/process_launch.h"
#include "flows/settings_carry.h"
#include "flows/setup_runner.h"
#include "flows/uninstall_route.h"
#include "flows/uninstaller.h"
#include "impersonate_user.h"
#include "plan/plan_forced.h"
#include "registry.h"
#include "checker_resource.h"

namespace {

constexpr INT_PTR kAnswerOk = 1;
constexpr INT_PTR kAnswerChangesNothing = 2;

// A dialog is noted, never shown. A question a user would answer is taken as
// confirmed, so the plan shows what follows; one with a time limit (a silent run)
// answers as it would when it closes itself.
SRunActions::Dialog PlanDialog(SRunPlan& plan, int nId, bool bQuestion) {
    // The lambda captures the plan by reference, so the plan must outlive the returned action.
    return [&plan, nId, bQuestion](HINSTANCE, DWORD dwTimeoutMs) -> INT_PTR {
        SPlanDialog dialog;
        dialog.nId = nId;
        dialog.bShown = true;
        dialog.dwTimeLimitMs = dwTimeoutMs;
        dialog.nUnattendedAnswer = static_cast<int>(kAnswerChangesNothing);
        // A question with an INFINITE timeout returns kAnswerOk. The same question with a 30000 ms
        // timeout, or any dialog that is not a question, returns kAnswerChangesNothing.
        const bool bUserAnswers = dwTimeoutMs == INFINITE && bQuestion;
        dialog.nPlanAnswer = static_cast<int>(bUserAnswers ? kAnswerOk : kAnswerChangesNothing);
        plan.dialogs.push_back(dialog);
        return dialog.nPlanAnswer;
    };
}

bool KeyExists(HKEY hRoot, const std::wstring& path) {
    CRegistry reg = CRegistry::OnRoot(hRoot);
    // An empty path counts as absent without any registry call; otherwise the key exists when
    // SetKey succeeds.
    return !path.empty() && reg.SetKey(path, FALSE) != FALSE;
}

void NoteCarry(SRunPlan& plan, const ProductRecord& record) {
    // Two entries are always pushed, machine first and then user, even for absent keys; PlanBackup
    // relies on this order to read them back.
    const bool bMachine = KeyExists(HKEY_LOCAL_MACHINE, record.strMachineKey);
    const bool bUser = KeyExists(HKEY_CURRENT_USER, record.strUserKey);
    plan.carried.push_back({record.strRegName, L"HKLM", record.strMachineKey, record.strMachineBackupKey, bMachine});
    plan.carried.push_back({record.strRegName, L"HKCU", record.strUserKey, record.strUserBackupKey, bUser});
}

// Names the keys as the backup does and notes them; the flags say what a backup
// would have done, so the rest of the flow goes the way it would.
BOOL PlanBackup(SRunPlan& plan, ProductRecord& record, bool bCompatible) {
    if (bCompatible) {
        // A compatible backup of a record with no compatible entry does nothing, notes nothing and
        // still reports success.
        if (record.pCompatible == nullptr) return TRUE;
        NameCompatibleBackupKeys(record);
    } else {
        NameProductBackupKeys(record);
        // The updater settings are read straight into the record, so later steps see them as a
        // real backup would have saved them.
        if (ReadUpdaterSettings(record.strUpdaterPlatform, &record.nEnableUpgradeEx, &record.nNeverRemindMe))
            record.bUpdaterSettingsSaved = TRUE;
    }
    NoteCarry(plan, record);
    // The last two carried entries are the HKLM and HKCU ones NoteCarry just pushed. A backup
    // counts as done only for a key that exists.
    record.bMachineBackupDone = plan.carried[plan.carried.size() - 2].bKeyExists ? TRUE : FALSE;
    record.bUserBackupDone = plan.carried.back().bKeyExists ? TRUE : FALSE;
    return TRUE;
}

const wchar_t* RouteName(UninstallRoute route) {
    switch (route) {
    case UninstallRoute::Forced: return L"forced";
    case UninstallRoute::WindowsInstaller: return L"windowsInstaller";
    case UninstallRoute::ResponseFile: return L"responseFile";
    case UninstallRoute::AsIs:
    // AsIs and any unlisted route are both named asIs.
    default: return L"asIs";
    }
}

// The removal as RunUninstall would choose it. An uninstaller is taken as
// succeeding; a forced removal fails where its facts say it would stop.
BOOL PlanUninstall(SRunPlan& plan, ProductRecord& product, BOOL bSilent) {
    // The plan's entry is looked up by the record's address, so the same record always maps to one
    // product entry.
    SPlanRemoval& removal = PlanProductFor(plan, &product).removal;
    removal.bPlanned = true;
    removal.bSilent = bSilent;
    // The run's own choice, noted instead of carried out.
    const SRemovalChoice choice = ChooseRemoval(product, bSilent, HasConsoleUserToken() != FALSE, CurrentFolder());
    removal.bEntryFound = choice.bEntryFound;
    // Without an uninstall entry there is nothing to run, and this reports success so the flow
    // goes on.
    if (!removal.bEntryFound) return TRUE;
    removal.strRoute = RouteName(choice.route);
    if (choice.route != UninstallRoute::Forced) {
        removal.strCommand = choice.strCommand;
        return TRUE;
    }
    removal.nForceKind = static_cast<int>(choice.forceKind);
    // Only a forced removal can fail here, and it fails when PlanForcedRemoval foresees a step
    // that would stop it.
    return PlanForcedRemoval(removal, product.strProductId, removal.nForceKind) ? TRUE : FALSE;
}

RunOutcome PlanSetup(SRunPlan& plan, const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                     CProductInfoReg& current, BOOL bSilent, int nSetupMode) {
    // PrepareSetup only builds the install's command; nothing is launched.
    const SSetupStart setup = PrepareSetup(strExtraProperties, strUserInfo, current, bSilent, nSetupMode);
    plan.bInstall = true;
    plan.nSetupMode = nSetupMode;
    plan.strInstallCommand = setup.strCommand;
    plan.bServiceSetUpAfter = setup.bSpecial;
    // The install hands the package's value over when it has one.
    plan.bDeploymentValueHandedOver = !current.m_strDCodeHash.empty();
    // The installer's expected code: a successful install.
    return InstallerOutcome(ERROR_SUCCESS);
}

SRunActions::Flow PlanFlow(SRunPlan& plan, const SFlowParams& params, const wchar_t* pszName) {
    // Both the plan and params are captured by reference; the flow parameters passed in are the
    // globals kDiffProductFlow and its siblings.
    return [&plan, &params, pszName](CProductInfoReg& current, const std::wstring& strPackageProductCode,
                                     BOOL bSilent, const std::wstring& strExtraProperties,
                                     const std::wstring& strUserInfo) {
        // The flow name is set on entry and replaces any earlier one, such as runSetup's "new".
        plan.strFlow = pszName;
        return RunUpgradeFlow(params, PlanFlowOps(plan), current, strPackageProductCode, bSilent,
                              strExtraProperties, strUserInfo);
    };
}

} // namespace

SPlanProduct& PlanProductFor(SRunPlan& plan, const void* pRecord) {
    // Searches by pointer identity; a record not seen before gets a fresh default entry appended.
    for (SPlanProduct& product : plan.products)
        if (product.pRecord == pRecord) return product;
    plan.products.emplace_back();
    plan.products.back().pRecord = pRecord;
    return plan.products.back();
}

SRunActions PlanRunActions(SRunPlan& plan) {
    // Starts from the real actions, so any action not replaced here runs as it would in a real
    // run.
    SRunActions actions = SRunActions::Real();
    actions.askMultipleProducts = PlanDialog(plan, IDD_MULTIPLE_PRODUCTS, true);
    actions.askOtherProduct = PlanDialog(plan, IDD_OTHER_PRODUCT, true);
    actions.tellNewerVersion = PlanDialog(plan, IDD_NEWER_VERSION, false);
    actions.tellPackageError = PlanDialog(plan, IDD_PACKAGE_ERROR, false);
    // A dialog the run skipped is noted with bShown left unset here, and its answer recorded as
    // both the unattended answer and the plan's answer.
    actions.noteDialogSkipped = [&plan](int nId, INT_PTR nAnswer) {
        SPlanDialog dialog;
        dialog.nId = nId;
        dialog.nUnattendedAnswer = dialog.nPlanAnswer = static_cast<int>(nAnswer);
        plan.dialogs.push_back(dialog);
    };
    actions.runSetup = [&plan](const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                               CProductInfoReg& current, const std::wstring&, BOOL bSilent, int nSetupMode) {
        plan.strFlow = L"new";
        return PlanSetup(plan, strExtraProperties, strUserInfo, current, bSilent, nSetupMode);
    };
    actions.doDiffProductInstall = PlanFlow(plan, kDiffProductFlow, L"diffProduct");
    actions.doMinorUpgrade = PlanFlow(plan, kMinorFlow, L"minor");
    actions.doMajorUpgrade = PlanFlow(plan, kMajorFlow, L"major");
    actions.doCompatibleUpgrade = PlanFlow(plan, kCompatibleFlow, L"compatible");
    return actions;
}

SFlowOps PlanFlowOps(SRunPlan& plan) {
    SFlowOps ops;
    ops.backupProduct = [&plan](ProductRecord& r) { return PlanBackup(plan, r, false); };
    ops.backupCompatible = [&plan](ProductRecord& r) { return PlanBackup(plan, r, true); };
    // The copies go back where they came from: nothing the plan needs to note.
    ops.restoreProduct = [](ProductRecord&) { return TRUE; };
    ops.restoreCompatible = [](ProductRecord&) { return TRUE; };
    // Only flags the record's entry as kept in place, which RemovalJson then reports as
    // upgradedInPlace.
    ops.keepMarks = [&plan](ProductRecord& r) {
        PlanProductFor(plan, &r).bKeptInPlace = true;
        return TRUE;
    };
    ops.uninstall = [&plan](ProductRecord& r, const std::wstring&, BOOL bSilent) {
        return PlanUninstall(plan, r, bSilent);
    };
    ops.setup = [&plan](const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                        CProductInfoReg& current, const std::wstring&, BOOL bSilent, int nSetupMode) {
        return PlanSetup(plan, strExtraProperties, strUserInfo, current, bSilent, nSetupMode);
    };
    ops.writeUpdaterSettings = [&plan](const std::wstring& strPlatform, DWORD dwEnable, DWORD dwNever) {
        // Appended in call order, one entry per call, with repeats kept.
        plan.updaterSettings.push_back({strPlatform, dwEnable, dwNever});
    };
    return ops;
}

