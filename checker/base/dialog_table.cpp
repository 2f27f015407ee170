/*
 * Holds the checker's fixed table of dialog rows, each built by Row from a template id, kind,
 * silent-run flag and text array. Lookups by id search the table linearly, and the log and outcome
 * helpers give the run one wording for dialogs answered by default or unknown.
 */
#include "base/dialog_table.h"

#include "base/check_log.h"
#include "checker_resource.h"

namespace {

const SDialogText kOtherProductTexts[] = {
    {IDC_OTHER_QUESTION, IDS_OTHER_QUESTION},
    {IDC_OTHER_WELCOME, IDS_WELCOME},
    {IDOK, IDS_CONTINUE},
    {IDCANCEL, IDS_CANCEL},
};
const SDialogText kMultipleProductsTexts[] = {
    {IDC_MULTIPLE_QUESTION, IDS_MULTIPLE_QUESTION},
    {IDOK, IDS_OK},
    {IDCANCEL, IDS_CANCEL},
};
// The notice's only button is the Cancel control, showing the OK string.
const SDialogText kNewerVersionTexts[] = {
    {IDC_NEWER_NOTICE, IDS_NEWER_NOTICE},
    {IDCANCEL, IDS_OK},
};
// Its message is fixed English text, set by the window code.
const SDialogText kPackageErrorTexts[] = {
    {IDCANCEL, IDS_OK},
};

template <size_t N>
constexpr SDialogRow Row(int nId, DialogKind kind, bool bShownInSilentRun, const SDialogText (&texts)[N]) {
    // N is deduced from the array, so nTexts always matches it; every row gets
    // kDialogChangesNothing as its unattended answer.
    return SDialogRow{nId, kind, bShownInSilentRun, kDialogChangesNothing, texts, N};
}

const SDialogRow kDialogs[] = {
    Row(IDD_OTHER_PRODUCT, DialogKind::Question, false, kOtherProductTexts),        // remove the other edition?
    Row(IDD_MULTIPLE_PRODUCTS, DialogKind::Question, false, kMultipleProductsTexts),  // remove several editions?
    Row(IDD_NEWER_VERSION, DialogKind::Notice, true, kNewerVersionTexts),          // a newer version is installed
    Row(IDD_PACKAGE_ERROR, DialogKind::Notice, true, kPackageErrorTexts),          // setup.ini cannot be read
};

} // namespace

const SDialogRow* FindDialogRow(int nId) {
    // The first row with the id wins; an id absent from kDialogs gives null.
    for (const SDialogRow& row : kDialogs)
        if (row.nId == nId) return &row;
    return nullptr;
}

void LogDialogNotShown(const SDialogRow& row) {
    WriteCheckLog(L"Dialog %d not shown, nobody can see it: taken as answer %d", row.nId,
                  static_cast<int>(row.nUnattendedAnswer));
}

void LogDialogClosedItself(const SDialogRow& row, DWORD dwTimeLimitMs) {
    // The limit is logged in whole seconds, cut down: 30500 ms reads as 30 s.
    WriteCheckLog(L"Dialog %d closed itself after %u s: taken as answer %d", row.nId,
                  static_cast<unsigned>(dwTimeLimitMs / 1000), static_cast<int>(row.nUnattendedAnswer));
}

RunOutcome UnknownDialogOutcome() { return Outcome(kOutcomeUnknownDialog, L"a dialog this checker does not know"); }

void LogUnknownDialog(int nId) {
    WriteCheckLog(L"Dialog %d is not known to this checker: no answer is taken, the run ends", nId);
}
