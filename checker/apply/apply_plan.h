#pragma once
// Carrying out a plan: its steps one after the other, through the run's actions.
// What only the run learns (an answer, an uninstaller's result, the installer's
// exit code) is judged by the rule the step carries: a question not confirmed
// ends the run, too few editions dealt with install nothing.
#include <windows.h>

#include <string>

#include "apply/run_actions.h"
#include "base/run_outcome.h"
#include "discover/product_info.h"
#include "plan/run_plan.h"

// The run's outcome: the install's, the outcome of the step that ended the run, or
// outcome as given when no step decides one. pCurrent holds the editions the plan
// was made from (null only for a plan without edition steps).
RunOutcome ApplyRunPlan(const SRunPlan& plan, CProductInfoReg* pCurrent,
                        const std::wstring& strPackageProductCode, const SRunActions& actions,
                        HINSTANCE hInstance, RunOutcome outcome);
