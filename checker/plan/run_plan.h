#pragma once
// The run's plan: what the decision made of this machine, as plain data. Its steps
// are what a run carries out, one after the other (apply/apply_plan.h); its
// foresight is what the plan foresees on the way, written out with the steps as the
// plan file by a /Plan run.
#include <windows.h>

#include <string>
#include <variant>
#include <vector>

#include "base/run_outcome.h"

struct SPlanDialog {
    int nId = 0;
    bool bShown = false;            // false: nobody could see it, the run skips it
    DWORD dwTimeLimitMs = INFINITE; // INFINITE: waits for the user
    int nUnattendedAnswer = 2;      // the answer that changes nothing
    int nPlanAnswer = 2;            // the answer the plan goes on with
};

// One step of a forced removal, named as its log names it.
struct SPlanForcedStep {
    std::wstring strStep;
    std::vector<std::wstring> commands;  // the programs it runs
};

struct SPlanRemoval {
    bool bPlanned = false;
    bool bEntryFound = false;
    BOOL bSilent = FALSE;
    std::wstring strRoute;          // windowsInstaller, responseFile, asIs, forced
    std::wstring strCommand;        // empty for a forced removal
    int nForceKind = -1;            // ProductKind of a forced removal
    std::vector<SPlanForcedStep> forcedSteps;  // the steps it would take, in order
    std::wstring strForcedStopsAt;  // the step it would stop at; empty: none foreseen
};

// An installed edition as the plan names it: its place in the list of editions
// found (CProductInfoReg::m_vecCurrentInstallProduct), the list the plan was made from.
struct SEditionRef {
    size_t nIndex = 0;
    bool operator==(const SEditionRef&) const = default;
};

struct SPlanProduct {
    SEditionRef edition;            // which discovered record this is
    std::wstring strKey;            // product key name under the vendor key
    std::wstring strProductCode;
    std::wstring strUpgradeCode;
    std::wstring strVersion;
    std::wstring strProductId;      // the code its uninstall entry is named by
    int nUpdateStatus = 0;
    bool bKeptInPlace = false;      // upgraded in place, not removed
    SPlanRemoval removal;
};

struct SPlanCarry {
    std::wstring strProductKey;
    std::wstring strHive;           // HKLM or HKCU
    std::wstring strFrom;
    std::wstring strTo;
    bool bKeyExists = false;        // only an existing key is carried
};

struct SPlanUpdaterSettings {
    std::wstring strPlatform;
    DWORD dwEnableUpgradeEx = 0;
    DWORD dwNeverRemindMe = 0;
};

// The steps a run carries out, one type each. The executor (apply/apply_plan.cpp)
// and the plan file (plan/plan_json.cpp) visit them without a fallback, so a new
// kind does not build until both handle it.

// A line the run writes at this point.
struct SLogStep {
    std::wstring strText;
};

// A dialog; a question not confirmed ends the run with notConfirmed.
struct SAskStep {
    SPlanDialog dialog;
    bool bQuestion = false;         // only an OK goes on
    RunOutcome notConfirmed;
};

// Several editions confirmed: the install takes the server mode.
struct SForceServerModeStep {};

// An edition's settings put aside (its compatible entry's, where it has one).
struct SBackupStep {
    SEditionRef edition;
    bool bCompatible = false;
};

// An edition removed with the step's silent flag.
struct SRemoveStep {
    SEditionRef edition;
    BOOL bSilent = FALSE;
};

// An edition the installer upgrades in place: its marks kept.
struct SKeepInPlaceStep {
    SEditionRef edition;
};

// An edition's settings put back after its removal.
struct SRestoreStep {
    SEditionRef edition;
    bool bCompatible = false;
};

// Fewer than nExpected editions dealt with: the line (none when empty), then failed.
struct SCheckRemovalsStep {
    size_t nExpected = 0;
    std::wstring strText;
    RunOutcome failed;
};

// The package installed; its outcome is the run's.
struct SInstallStep {
    BOOL bSilent = FALSE;
    int nSetupMode = 0;
};

// The updater preferences the edition's backup read, written back.
struct SPutBackUpdaterSettingsStep {
    SEditionRef edition;
};

// The run ends with the step's outcome.
struct SEndStep {
    RunOutcome outcome;
};

using SPlanStep = std::variant<SLogStep, SAskStep, SForceServerModeStep, SBackupStep, SRemoveStep,
                               SKeepInPlaceStep, SRestoreStep, SCheckRemovalsStep, SInstallStep,
                               SPutBackUpdaterSettingsStep, SEndStep>;

// What a plan foresees on the path it takes (questions confirmed, uninstallers
// succeeding): filled for a plan to be written, and read only for it.
struct SPlanForesight {
    bool bSilent = false;
    std::wstring strPackageProductCode;
    std::wstring strPackageUpgradeCode;
    std::wstring strPackageVersion;
    std::vector<SPlanDialog> dialogs;
    std::vector<SPlanProduct> products;
    std::vector<SPlanCarry> carried;
    std::vector<SPlanUpdaterSettings> updaterSettings;
    bool bInstall = false;
    int nSetupMode = 0;
    std::wstring strInstallCommand;
    bool bServiceSetUpAfter = false;
    bool bDeploymentValueHandedOver = false;
    // The deployment code a plan run of the package would have stored (the launcher
    // tells it, deploy_values.h); none when the checker was planned on its own.
    bool bDeploymentCode = false;
    std::wstring strDeploymentRegion;
    size_t cchDeploymentCode = 0;
    // The end the plan foresees; the plan file's exit code and outcome are the run's.
    RunOutcome end = Outcome(kOutcomeNoFlow, L"nothing was decided");
    DWORD dwExitCode = 0;
    std::wstring strOutcome;
};

struct SRunPlan {
    // What the run carries out, in order; empty when there was nothing to decide.
    std::vector<SPlanStep> steps;
    std::wstring strExtraProperties;  // the install's extra properties and user information
    std::wstring strUserInfo;
    // The decision's status and the flow it takes.
    int nUpdateStatus = -1;
    std::wstring strFlow = L"none";
    SPlanForesight foresight;
};

// The foresight's entry for that edition, added on first use.
SPlanProduct& PlanProductFor(SPlanForesight& foresight, SEditionRef edition);
