#pragma once
// The plan file "Vetra.plan.json" beside the check log.
#include <string>

// The plan's first-choice path; empty when there is no log folder.
std::wstring GetPlanFilePath();

// Writes the text as the plan, replacing any plan of the checker's own; a name
// that is not the checker's own (a user's file, a link) is never read, written
// through or reported: the plan then goes to a fresh name beside it. The full path
// written, empty when the plan could not be written whole.
std::wstring WritePlanFile(const std::string& text);
