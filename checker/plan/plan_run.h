#pragma once
// The decision: from the package and the editions found to the plan a run carries
// out. It asks nothing and changes nothing; the dialogs, removals and the install
// are steps of the plan. A plan to be written also foresees what each step would
// do (the removal's route and command, the keys carried, the install command) by
// the same rules the steps use, and the end the run would come to if every
// uninstaller succeeds and every question is confirmed.
#include <windows.h>

#include <functional>
#include <string>

#include "base/run_outcome.h"
#include "discover/product_info.h"
#include "plan/run_plan.h"

struct SPlanInput {
    CProductInfoReg* pCurrent = nullptr;         // the editions found; null: not read
    const CProductInfoIni* pPackage = nullptr;   // the package; null: not read
    // setup.ini was rejected: the run tells so (109) and ends with this outcome.
    bool bPackageRejected = false;
    RunOutcome rejected;
    bool bSilent = false;
    std::wstring strExtraProperties;
    std::wstring strUserInfo;
    // Whether anyone can see a dialog, and how long one of a silent run waits.
    bool bStationVisible = true;
    DWORD dwUnattendedTimeoutMs = 0;
    std::function<int(const ProductRecord&)> hasServerModeValue;  // null: the registry's
    // A plan to be written: each step's effect is foreseen and the foreseen path logged.
    bool bForesee = false;
};

SRunPlan PlanRun(const SPlanInput& input);

// What distinguishes the four flows that carry settings across the removal of the
// installed editions and then install the package.
struct SFlowParams {
    const wchar_t* pszName;            // logged first; null: nothing
    const wchar_t* pszPlanName;        // the flow as the plan file names it
    const wchar_t* pszEmptyMessage;    // the list is empty
    bool bFirstUsesRunSilent;          // first removal with the run's silent flag, else silent
    const wchar_t* pszFailedMessage;   // a record was not dealt with; null: nothing
    int nSetupMode;
    bool bWriteBackUpdaterSettings;
};
extern const SFlowParams kDiffProductFlow;  // another edition installed
extern const SFlowParams kMinorFlow;        // the same product, upgraded in place
extern const SFlowParams kMajorFlow;        // the same upgrade line or updater identity
extern const SFlowParams kCompatibleFlow;   // an edition setup.ini lists as compatible

// One flow's steps over the input's editions, added to the plan.
void PlanFlow(SRunPlan& plan, const SPlanInput& input, const SFlowParams& params);
