#include "apply/apply_plan.h"

#include "base/check_log.h"
#include "checker_resource.h"

namespace {

constexpr INT_PTR kDialogOk = 1;
// The answer that changes nothing: Cancel, or the single button of 121 and 109.
constexpr INT_PTR kDialogChangesNothing = 2;

const SRunActions::Dialog* DialogFor(const SRunActions& actions, int nId) {
    switch (nId) {
    case IDD_MULTIPLE_PRODUCTS: return &actions.askMultipleProducts;
    case IDD_OTHER_PRODUCT: return &actions.askOtherProduct;
    case IDD_NEWER_VERSION: return &actions.tellNewerVersion;
    case IDD_PACKAGE_ERROR: return &actions.tellPackageError;
    default: return nullptr;
    }
}

// The dialog as the plan presents it; an answer that changes nothing stands in for
// one never given.
INT_PTR Ask(const SPlanDialog& dialog, const SRunActions& actions, HINSTANCE hInstance) {
    const SRunActions::Dialog* show = DialogFor(actions, dialog.nId);
    if (!dialog.bShown) {
        WriteCheckLog(L"Dialog %d not shown, nobody can see it: taken as answer %d", dialog.nId,
                      static_cast<int>(kDialogChangesNothing));
        return kDialogChangesNothing;
    }
    if (show == nullptr || !*show) return kDialogChangesNothing;
    if (dialog.dwTimeLimitMs == INFINITE) return (*show)(hInstance, INFINITE);
    const INT_PTR nAnswer = (*show)(hInstance, dialog.dwTimeLimitMs);
    if (nAnswer != kDialogTimedOut) return nAnswer;
    WriteCheckLog(L"Dialog %d closed itself after %u s: taken as answer %d", dialog.nId,
                  static_cast<unsigned>(dialog.dwTimeLimitMs / 1000), static_cast<int>(kDialogChangesNothing));
    return kDialogChangesNothing;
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
        case PlanStep::Ask:
            if (Ask(step.dialog, actions, hInstance) != kDialogOk && step.bQuestion) return step.outcome;
            break;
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
