#pragma once
// The plan file "Vetra.plan.json" beside the check log.
#include <windows.h>

#include <string>

// The plan's first-choice path; empty when there is no log folder.
std::wstring GetPlanFilePath();

// What became of a plan to be written.
struct SPlanFileResult {
    bool bWritten = false;
    std::wstring strPath;           // the full path of the file made for it; empty: none was made
    DWORD dwError = ERROR_SUCCESS;  // not written: the failing call's error
};

// Writes the text as the plan, replacing any plan of the checker's own; a name
// that is not the checker's own (a user's file, a link) is never read, written
// through or reported: the plan then goes to a fresh name beside it. A file made
// but not filled whole is left empty, never half a plan.
SPlanFileResult WritePlanFile(const std::string& text);
