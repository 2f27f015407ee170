#pragma once
// Stand-ins for the run's actions and the flows' operations that note in the plan
// what the real ones would do, reading the machine and changing nothing: no dialog,
// no child process, no registry or file write.
#include "flows/upgrade_flows.h"
#include "plan/run_plan.h"
#include "flows/run_actions.h"

// The plan must outlive the actions.
SRunActions PlanRunActions(SRunPlan& plan);
SFlowOps PlanFlowOps(SRunPlan& plan);

