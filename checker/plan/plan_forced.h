#pragma once
// A forced removal as the plan foresees it: the product's facts read as the
// removal reads them (uninstall entry, installer record, updater names), the steps
// it would take and the step it would stop at. Nothing is run or changed; the
// deletions themselves are taken as succeeding.
#include <string>

#include "plan/run_plan.h"

// Fills the removal's steps; false when the removal would stop at one of them.
bool PlanForcedRemoval(SPlanRemoval& removal, const std::wstring& strProductCode, int nKind);
