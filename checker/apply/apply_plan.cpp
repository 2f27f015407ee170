#include "apply/apply_plan.h"

#include <optional>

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
    if (!actions.showDialog) return pRow->nUnattendedAnswer;
    const INT_PTR nAnswer = actions.showDialog(dialog.nId, hInstance, dialog.dwTimeLimitMs);
    if (dialog.dwTimeLimitMs == INFINITE || nAnswer != kDialogTimedOut) return nAnswer;
    LogDialogClosedItself(*pRow, dialog.dwTimeLimitMs);
    return pRow->nUnattendedAnswer;
}

// Calls the effect where there is one; a missing one has done nothing.
BOOL Call(const SRunActions::RecordStep& effect, ProductRecord& record) {
    return effect ? effect(record) : FALSE;
}

} // namespace

RunOutcome ApplyRunPlan(const SRunPlan& plan, CProductInfoReg* pCurrent,
                        const std::wstring& strPackageProductCode, const SRunActions& actions,
                        HINSTANCE hInstance, RunOutcome outcome) {
    size_t nDealtWith = 0;
    for (const SPlanStep& step : plan.steps) {
        ProductRecord* pRecord = nullptr;
        if (pCurrent && step.nRecord < pCurrent->m_vecCurrentInstallProduct.size())
            pRecord = pCurrent->m_vecCurrentInstallProduct[step.nRecord].get();
        switch (step.kind) {
        case PlanStep::Log:
            WriteCheckLog(L"%s", step.strText.c_str());
            break;
        case PlanStep::Ask: {
            const std::optional<INT_PTR> answer = Ask(step.dialog, actions, hInstance);
            if (!answer) return UnknownDialogOutcome();
            if (*answer != kDialogOk && step.bQuestion) return step.outcome;
            break;
        }
        case PlanStep::ForceServerMode:
            if (pCurrent) pCurrent->m_bForceServerMode = 1;
            break;
        case PlanStep::Backup:
            if (pRecord) Call(step.bCompatible ? actions.backupCompatible : actions.backupProduct, *pRecord);
            break;
        case PlanStep::Remove:
            if (pRecord && actions.uninstall && actions.uninstall(*pRecord, strPackageProductCode, step.bSilent))
                ++nDealtWith;
            break;
        case PlanStep::KeepInPlace:
            if (!pRecord) break;
            Call(actions.keepMarks, *pRecord);
            ++nDealtWith;
            break;
        case PlanStep::Restore:
            if (pRecord) Call(step.bCompatible ? actions.restoreCompatible : actions.restoreProduct, *pRecord);
            break;
        case PlanStep::CheckRemovals:
            if (nDealtWith == step.nExpected) break;
            if (!step.strText.empty()) WriteCheckLog(L"%s", step.strText.c_str());
            return step.outcome;
        case PlanStep::Install:
            if (!pCurrent || !actions.runSetup) break;
            outcome = actions.runSetup(plan.strExtraProperties, plan.strUserInfo, *pCurrent, strPackageProductCode,
                                       step.bSilent, step.nSetupMode);
            break;
        case PlanStep::PutBackUpdaterSettings:
            // Only what the edition's backup read goes back.
            if (pRecord && pRecord->bUpdaterSettingsSaved && actions.writeUpdaterSettings)
                actions.writeUpdaterSettings(pRecord->strUpdaterPlatform, pRecord->nEnableUpgradeEx,
                                             pRecord->nNeverRemindMe);
            break;
        case PlanStep::End:
            return step.outcome;
        }
    }
    return outcome;
}
