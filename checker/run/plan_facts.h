#pragma once
// What a plan records of the run itself once the decision is made: the package,
// the installed editions, the end it came to, and what the package's launcher
// would have stored for a deployment code in its name.
#include "plan/run_plan.h"
#include "run/run_context.h"

void NotePlanFacts(SRunPlan& plan, const CRunContext& context);
