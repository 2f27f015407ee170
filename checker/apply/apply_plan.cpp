/*
 * Carries out a run plan by visiting its steps in list order with one CStepRunner. Each overload
 * either returns an outcome that ends the run at once or lets it go on. Dialog steps go through
 * Ask, which turns an unshown, timed-out or unactioned dialog into the row's unattended answer.
 * Edition steps find their record by index in pCurrent and do nothing when it is missing. The
 * runner counts editions removed or kept for a later check step, and the install step writes the
 * outcome that ApplyRunPlan returns.
 */
#include "apply/apply_plan.h"

#include <optional>
#include <variant>

#include "base/check_log.h"
#include "base/dialog_table.h"

namespace {

// The dialog as the plan presents it; the row's unattended answer stands in for
// one never given. None for an id without a row: that is a fault, never an answer.
std::optional<INT_PTR> Ask(const SPlanDialog& dialog, const SRunActions& actions, HINSTANCE hInstance) {
    const SDialogRow* pRow = FindDialogRow(dialog.nId);
    if (pRow == nullptr) {
        LogUnknownDialog(dialog.nId);
        return std::nullopt;
    }
    if (!dialog.bShown) {
        LogDialogNotShown(*pRow);
        return pRow->nUnattendedAnswer;
    }
    // With no dialog action at all the answer is the unattended one, and no log line is written.
    if (!actions.showDialog) return pRow->nUnattendedAnswer;
    const INT_PTR nAnswer = actions.showDialog(dialog.nId, hInstance, dialog.dwTimeLimitMs);
    // With no time limit every answer stands, even one equal to kDialogTimedOut; with a limit,
    // only that value counts as the dialog having closed itself.
    if (dialog.dwTimeLimitMs == INFINITE || nAnswer != kDialogTimedOut) return nAnswer;
    LogDialogClosedItself(*pRow, dialog.dwTimeLimitMs);
    return pRow->nUnattendedAnswer;
}

// Calls the effect where there is one; a missing one has done nothing.
BOOL Call(const SRunActions::RecordStep& effect, ProductRecord& record) {
    return effect ? effect(record) : FALSE;
}

// Carries out one step at a time, one overload per kind of step: the outcome when
// the step ends the run, nothing when the run goes on.
class CStepRunner {
public:
    using Ends = std::optional<RunOutcome>;

    CStepRunner(const SRunPlan& plan, CProductInfoReg* pCurrent, const std::wstring& strPackageProductCode,
                const SRunActions& actions, HINSTANCE hInstance, RunOutcome& outcome)
        : m_plan(plan), m_pCurrent(pCurrent), m_strPackageProductCode(strPackageProductCode), m_actions(actions),
          m_hInstance(hInstance), m_outcome(outcome) {}

    Ends operator()(const SLogStep& step) {
        WriteCheckLog(L"%s", step.strText.c_str());
        return {};
    }
    Ends operator()(const SAskStep& step) {
        const std::optional<INT_PTR> answer = Ask(step.dialog, m_actions, m_hInstance);
        // An unknown id ends the run with UnknownDialogOutcome, so no later step runs.
        if (!answer) return UnknownDialogOutcome();
        // Only a question step whose answer is not kDialogOk ends the run; after a notice,
        // whatever its answer, the next step runs.
        if (*answer != kDialogOk && step.bQuestion) return step.notConfirmed;
        return {};
    }
    Ends operator()(const SForceServerModeStep&) {
        if (m_pCurrent) m_pCurrent->m_bForceServerMode = 1;
        return {};
    }
    Ends operator()(const SBackupStep& step) {
        if (ProductRecord* pRecord = Record(step.edition))
            Call(step.bCompatible ? m_actions.backupCompatible : m_actions.backupProduct, *pRecord);
        return {};
    }
    Ends operator()(const SRemoveStep& step) {
        ProductRecord* pRecord = Record(step.edition);
        // Counted only when the record and the uninstall action both exist and the action returns
        // TRUE.
        if (pRecord && m_actions.uninstall && m_actions.uninstall(*pRecord, m_strPackageProductCode, step.bSilent))
            ++m_nDealtWith;
        return {};
    }
    Ends operator()(const SKeepInPlaceStep& step) {
        ProductRecord* pRecord = Record(step.edition);
        if (!pRecord) return {};
        Call(m_actions.keepMarks, *pRecord);
        ++m_nDealtWith;
        return {};
    }
    Ends operator()(const SRestoreStep& step) {
        if (ProductRecord* pRecord = Record(step.edition))
            Call(step.bCompatible ? m_actions.restoreCompatible : m_actions.restoreProduct, *pRecord);
        return {};
    }
    Ends operator()(const SCheckRemovalsStep& step) {
        // The count must match exactly. With nExpected 2, one failed removal plus one kept edition
        // count 1, so the run ends with step.failed.
        if (m_nDealtWith == step.nExpected) return {};
        if (!step.strText.empty()) WriteCheckLog(L"%s", step.strText.c_str());
        return step.failed;
    }
    Ends operator()(const SInstallStep& step) {
        if (!m_pCurrent || !m_actions.runSetup) return {};
        // The result goes into ApplyRunPlan's own outcome and is returned after the last step,
        // unless a later step ends the run with its own.
        m_outcome = m_actions.runSetup(m_plan.strExtraProperties, m_plan.strUserInfo, *m_pCurrent,
                                       m_strPackageProductCode, step.bSilent, step.nSetupMode);
        return {};
    }
    Ends operator()(const SPutBackUpdaterSettingsStep& step) {
        // Only what the edition's backup read goes back.
        ProductRecord* pRecord = Record(step.edition);
        if (pRecord && pRecord->bUpdaterSettingsSaved && m_actions.writeUpdaterSettings)
            m_actions.writeUpdaterSettings(pRecord->strUpdaterPlatform, pRecord->nEnableUpgradeEx,
                                           pRecord->nNeverRemindMe);
        return {};
    }
    Ends operator()(const SEndStep& step) { return step.outcome; }

private:
    ProductRecord* Record(SEditionRef edition) const {
        // Null when there is no current product list or the index is past its end, so any edition
        // step with such a reference does nothing.
        if (!m_pCurrent || edition.nIndex >= m_pCurrent->m_vecCurrentInstallProduct.size()) return nullptr;
        return m_pCurrent->m_vecCurrentInstallProduct[edition.nIndex].get();
    }

    const SRunPlan& m_plan;
    CProductInfoReg* m_pCurrent;
    const std::wstring& m_strPackageProductCode;
    const SRunActions& m_actions;
    HINSTANCE m_hInstance;
    // Refers to ApplyRunPlan's by-value outcome parameter, which is returned when no step ends the
    // run.
    RunOutcome& m_outcome;
    // Kept across steps because std::visit receives the runner by reference, so check steps read
    // what earlier remove and keep-in-place steps counted.
    size_t m_nDealtWith = 0;
};

} // namespace

RunOutcome ApplyRunPlan(const SRunPlan& plan, CProductInfoReg* pCurrent,
                        const std::wstring& strPackageProductCode, const SRunActions& actions,
                        HINSTANCE hInstance, RunOutcome outcome) {
    CStepRunner runner(plan, pCurrent, strPackageProductCode, actions, hInstance, outcome);
    for (const SPlanStep& step : plan.steps)
        if (const CStepRunner::Ends ends = std::visit(runner, step)) return *ends;
    return outcome;
}
