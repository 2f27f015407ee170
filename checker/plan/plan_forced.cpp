#include "plan/plan_forced.h"

#include "flows/uninstall_program.h"
#include "forced/force_uninstaller.h"

bool PlanForcedRemoval(SPlanRemoval& removal, const std::wstring& strProductCode, int nKind) {
    removal.forcedSteps.clear();
    removal.strForcedStopsAt.clear();
    CForceUninstaller facts;
    for (const ForceStep step : kForceSteps) {
        SPlanForcedStep planned{ForceStepName(step), {}};
        bool bStops = false;
        switch (step) {
        case ForceStep::ProductInfo:
            // Reads only: the removal stops here when a fact is missing.
            bStops = facts.SetProductInfo(strProductCode, nKind, 1) == 0;
            break;
        case ForceStep::Service:
            planned.commands = facts.ServiceStopCommands();
            // A service executable that is not there cannot be started.
            bStops = !IsExistingFile(facts.ServiceExecutable());
            break;
        default:
            break;
        }
        removal.forcedSteps.push_back(planned);
        if (bStops) {
            removal.strForcedStopsAt = planned.strStep;
            return false;
        }
    }
    return true;
}
