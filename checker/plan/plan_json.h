#pragma once
// The plan as the JSON text of the plan file (UTF-8).
#include <string>

#include "plan/run_plan.h"

std::string PlanJsonText(const SRunPlan& plan);
