#pragma once
// The end of a plan run: its plan written beside the check log, and the line that
// names where. A plan that could not be written is logged with why and becomes the
// run's outcome.
#include "run/run_context.h"

void WriteRunPlan(CRunContext& context);
