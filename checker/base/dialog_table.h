#pragma once
// The checker's dialogs, one row each, keyed by the id of their template: what
// each asks, the texts it shows, and what stands in for an answer nobody gives.
// The plan, the run and the window code all look a dialog up here, so an id
// without a row is a fault the run reports, never an answer.
#include <windows.h>

#include <cstddef>

#include "base/run_outcome.h"

inline constexpr INT_PTR kDialogOk = 1;  // OK or Continue
// The answer that changes nothing: Cancel, or the single button of a notice.
inline constexpr INT_PTR kDialogChangesNothing = 2;
// What a dialog with a time limit answers when it closed itself.
inline constexpr INT_PTR kDialogTimedOut = -2;

enum class DialogKind {
    Question,  // only OK goes on; anything else ends the run
    Notice,    // tells something; the run ends after it whatever the answer
};

// A control and the string it shows, loaded in the user-interface language.
struct SDialogText {
    int nControlId;
    UINT nStringId;
};

struct SDialogRow {
    int nId;                       // the dialog template's resource id
    DialogKind kind;
    // A silent run shows the dialog with the unattended time limit; without it a
    // silent run does not ask (a question it does not ask counts as confirmed).
    bool bShownInSilentRun;
    INT_PTR nUnattendedAnswer;     // taken when the dialog is not shown or closed itself
    const SDialogText* pTexts;
    size_t nTexts;
};

// The row of that dialog; null when the checker has no such dialog.
const SDialogRow* FindDialogRow(int nId);

// The check-log lines of an answer nobody gave, and of an id without a row.
void LogDialogNotShown(const SDialogRow& row);
void LogDialogClosedItself(const SDialogRow& row, DWORD dwTimeLimitMs);
void LogUnknownDialog(int nId);
// How a run ends that meets an id without a row: nothing after it is done.
RunOutcome UnknownDialogOutcome();
