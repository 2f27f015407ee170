/*
 * Asks CForceUninstaller to foresee a forced removal and copies each foreseen step into the
 * removal by its log name and commands. The stopping step is noted only when the removal would not
 * get through.
 */
#include "plan/plan_forced.h"

#include "forced/force_uninstaller.h"

bool PlanForcedRemoval(SPlanRemoval& removal, const std::wstring& strProductCode, int nKind) {
    removal.forcedSteps.clear();
    removal.strForcedStopsAt.clear();
    CForceUninstaller uninstaller;
    std::vector<CForceUninstaller::ForeseenStep> steps;
    ForceStep stopsAt = ForceStep::ProductInfo;
    const bool bThrough = uninstaller.ForeseeSteps(strProductCode, nKind, steps, &stopsAt);
    for (const auto& foreseen : steps) removal.forcedSteps.push_back({ForceStepName(foreseen.step), foreseen.commands});
    if (!bThrough) removal.strForcedStopsAt = ForceStepName(stopsAt);
    return bThrough;
}
