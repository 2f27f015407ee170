#pragma once
// The run's plan: what the decision made of this machine, as plain data. Its steps
// are what a run carries out, one after the other (apply/apply_plan.h); the rest is
// what the plan foresees on the way, written out as the plan file by a /Plan run.
#include <windows.h>

#include <string>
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

struct SPlanProduct {
    const void* pRecord = nullptr;  // which discovered record this is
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

enum class PlanStep {
    Log,              // a line the run writes at this point
    Ask,              // a dialog; a question not confirmed ends the run with the step's outcome
    ForceServerMode,  // several editions confirmed: the install takes the server mode
    Backup,           // an edition's settings put aside (its compatible entry's, where it has one)
    Remove,           // an edition removed with the step's silent flag
    KeepInPlace,      // an edition the installer upgrades in place: its marks kept
    Restore,          // an edition's settings put back after its removal
    CheckRemovals,    // fewer than nExpected editions dealt with: the message, then the outcome
    Install,          // the package installed; its outcome is the run's
    PutBackUpdaterSettings,  // the updater preferences a backup read, written back
    End,              // the run ends with the step's outcome
};

struct SPlanStep {
    PlanStep kind = PlanStep::Log;
    size_t nRecord = 0;             // the installed edition it acts on (its place in the list)
    BOOL bSilent = FALSE;           // Remove, Install
    bool bCompatible = false;       // Backup, Restore: through the compatible entry
    bool bQuestion = false;         // Ask: only an OK goes on
    SPlanDialog dialog;             // Ask
    std::wstring strText;           // Log, CheckRemovals: the line; empty: none
    size_t nExpected = 0;           // CheckRemovals
    int nSetupMode = 0;             // Install
    RunOutcome outcome;             // Ask (not confirmed), CheckRemovals (failed), End
};

struct SRunPlan {
    // What the run carries out, in order; empty when there was nothing to decide.
    std::vector<SPlanStep> steps;
    std::wstring strExtraProperties;  // the install's extra properties and user information
    std::wstring strUserInfo;

    // What the plan foresees; filled only when a plan is to be written.
    bool bSilent = false;
    std::wstring strPackageProductCode;
    std::wstring strPackageUpgradeCode;
    std::wstring strPackageVersion;
    int nUpdateStatus = -1;
    std::wstring strFlow = L"none";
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
    RunOutcome foreseenOutcome = Outcome(kOutcomeNoFlow, L"nothing was decided");
    DWORD dwExitCode = 0;
    std::wstring strOutcome;
};

// The entry for that record, added on first use.
SPlanProduct& PlanProductFor(SRunPlan& plan, const void* pRecord);
