#include "plan/plan_run.h"

#include <utility>
#include <vector>

#include "base/check_log.h"
#include "base/dialog_table.h"
#include "checker_resource.h"
#include "discover/install_decision.h"
#include "flows/setup_command.h"
#include "plan/plan_foresight.h"
#include "unattended_ui.h"

const SFlowParams kDiffProductFlow = {nullptr, L"diffProduct", L"DoDiffProductInstall product size error", true,
                                      nullptr, SETUP_MODE_NEW, false};
const SFlowParams kMinorFlow = {L"DoMinorUpgrade", L"minor", L"DoMinorUpgrade product size error", true,
                                L"DoMinorUpgrade uninstall failed, one product uninstall failed.",
                                SETUP_MODE_MINOR, true};
const SFlowParams kMajorFlow = {L"DoMajorUpgrade", L"major", L"DoMajorUpgrade product size error", false,
                                L"DoMajorUpgrade uninstall failed, one product uninstall failed.",
                                SETUP_MODE_UPGRADE, true};
// The compatible flow reports its failure under the major flow's name.
const SFlowParams kCompatibleFlow = {L"DoCompatibleUpgrade", L"compatible", L"Current Product size error", false,
                                     L"DoMajorUpgrade uninstall failed", SETUP_MODE_UPGRADE, false};

namespace {

bool IsRemovedWithSettings(int status) { return status == UPDATE_MAJOR || status == UPDATE_COMPATIBLE; }

// Builds the steps in the order the run takes them. Along the way it follows the
// path a plan foresees (questions confirmed, uninstallers succeeding, a forced
// removal stopping where its facts say it would): what lies on that path is noted
// in the plan and, for a plan to be written, logged where the run would log it.
class CPlanner {
public:
    CPlanner(SRunPlan& plan, const SPlanInput& input) : m_plan(plan), m_in(input) {
        m_plan.strExtraProperties = input.strExtraProperties;
        m_plan.strUserInfo = input.strUserInfo;
    }

    void Decide() {
        if (m_in.bPackageRejected) {
            // The package is broken: say so even in a silent run.
            Ask(IDD_PACKAGE_ERROR, {});
            End(m_in.rejected);
            return;
        }
        if (!m_in.pCurrent || !m_in.pPackage) return;
        CProductInfoReg& current = *m_in.pCurrent;
        const CProductInfoIni& package = *m_in.pPackage;

        int status = ComputeUpdateStat(current, package, m_in.hasServerModeValue);
        WriteCheckLog(L"install product code:%s, upgrade code:%s", package.m_strProductCode.c_str(),
                      package.m_strUpgradeCode.c_str());
        WriteCheckLog(L"update status:%d", status);
        m_plan.nUpdateStatus = status;

        const RunOutcome cancelled = Outcome(kOutcomeCancelled, L"the removal was not confirmed");
        if (status & UPDATE_MULTIPLE) {
            Ask(IDD_MULTIPLE_PRODUCTS, cancelled);
            Add(SForceServerModeStep{});
            if (!m_bEnded) m_bServerMode = true;
            status &= ~UPDATE_MULTIPLE;
        }

        switch (status) {
        case UPDATE_NEW:
            if (!m_bEnded) m_plan.strFlow = L"new";
            Log(L"DoNewInstall");
            Install(SETUP_MODE_NEW);
            break;
        case UPDATE_DIFF_PRODUCT:
            Ask(IDD_OTHER_PRODUCT, cancelled);
            Flow(kDiffProductFlow);
            break;
        case UPDATE_MINOR:
        case UPDATE_MAJOR: {
            const bool bMinor = status == UPDATE_MINOR;
            if (!IsPackageVersionAllowed(current, bMinor)) {
                // Never downgrade; the user learns why even in a silent run.
                Ask(IDD_NEWER_VERSION, {});
                End(Outcome(kOutcomeNewerInstalled, L"a newer version is installed"));
                return;
            }
            Flow(bMinor ? kMinorFlow : kMajorFlow);
            break;
        }
        case UPDATE_COMPATIBLE:
            Flow(kCompatibleFlow);
            break;
        default:
            End(Outcome(kOutcomeNoFlow, L"no flow takes this update status"));
            break;
        }
    }

    void Flow(const SFlowParams& params) {
        if (!m_bEnded) m_plan.strFlow = params.pszPlanName;
        if (params.pszName) Log(params.pszName);
        const auto& records = m_in.pCurrent->m_vecCurrentInstallProduct;
        if (records.empty()) {
            Log(params.pszEmptyMessage);
            End(Outcome(kOutcomeNoFlow, L"no installed edition for the flow"));
            return;
        }
        m_updater.assign(records.size(), {});

        for (size_t i = 0; i < records.size(); ++i)
            if (IsRemovedWithSettings(records[i]->m_nUpdateStat)) Backup(i);

        size_t nForeseenDealtWith = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const BOOL bRemoveSilent = (i == 0 && params.bFirstUsesRunSilent) ? m_in.bSilent : TRUE;
            switch (records[i]->m_nUpdateStat) {
            case UPDATE_DIFF_PRODUCT:
                if (Remove(i, bRemoveSilent)) ++nForeseenDealtWith;
                break;
            case UPDATE_MINOR:
                KeepInPlace(i);  // upgraded in place by the installer
                ++nForeseenDealtWith;
                break;
            case UPDATE_MAJOR:
            case UPDATE_COMPATIBLE:
                if (Remove(i, bRemoveSilent)) ++nForeseenDealtWith;
                // Back whatever the removal did, before the next record is touched.
                Restore(i);
                break;
            default:
                break;  // not dealt with: nothing is installed
            }
        }

        SCheckRemovalsStep check;
        check.nExpected = records.size();
        if (params.pszFailedMessage) check.strText = params.pszFailedMessage;
        check.failed = Outcome(kOutcomeRemovalFailed, L"an installed edition could not be removed, nothing was installed");
        Add(check);
        if (nForeseenDealtWith != records.size() && !m_bEnded) {
            if (m_in.bForesee && !check.strText.empty()) WriteCheckLog(L"%s", check.strText.c_str());
            End(check.failed, /*bStep=*/false);
        }

        Install(params.nSetupMode);

        if (!params.bWriteBackUpdaterSettings) return;
        // Put back whatever the installer did.
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i]->m_nUpdateStat != UPDATE_MAJOR) continue;
            Add(SPutBackUpdaterSettingsStep{Edition(i)});
            if (!m_bEnded && m_updater[i].bRead)
                m_plan.foresight.updaterSettings.push_back(m_updater[i].settings);
        }
    }

private:
    struct SUpdaterRead {
        bool bRead = false;
        SPlanUpdaterSettings settings;
    };

    static SEditionRef Edition(size_t i) { return SEditionRef{i}; }
    void Add(SPlanStep step) { m_plan.steps.push_back(std::move(step)); }
    bool Foreseeing() const { return m_in.bForesee && !m_bEnded; }
    ProductRecord& Record(size_t i) const { return *m_in.pCurrent->m_vecCurrentInstallProduct[i]; }

    void Log(const wchar_t* pszLine) {
        Add(SLogStep{pszLine});
        if (Foreseeing()) WriteCheckLog(L"%s", pszLine);
    }

    // The run's end; bStep false where a step before it already ends the run there.
    void End(const RunOutcome& outcome, bool bStep = true) {
        if (bStep) Add(SEndStep{outcome});
        if (m_bEnded) return;
        m_bEnded = true;
        m_plan.foresight.end = outcome;
    }

    // A dialog as its row says: a silent run asks only what its row shows in silent
    // runs (a question it does not ask counts as confirmed), and may have nobody in
    // front of it. A dialog nobody can see is not shown; one of a silent run closes
    // itself after the time limit. Either way the row's unattended answer stands in
    // for one never given. An id without a row is planned as asked, so the run
    // reports it where it comes.
    void Ask(int nId, const RunOutcome& notConfirmed) {
        const SDialogRow* pRow = FindDialogRow(nId);
        if (pRow && m_in.bSilent && !pRow->bShownInSilentRun) return;
        const bool bQuestion = pRow && pRow->kind == DialogKind::Question;
        SAskStep step;
        step.bQuestion = bQuestion;
        step.notConfirmed = notConfirmed;
        SPlanDialog& dialog = step.dialog;
        dialog.nId = nId;
        dialog.bShown = true;
        switch (zivo::ChooseBoxPresentation(m_in.bStationVisible, m_in.bSilent)) {
        case zivo::BoxPresentation::Skip:
            dialog.bShown = false;
            break;
        case zivo::BoxPresentation::ShowTimeLimit:
            dialog.dwTimeLimitMs = m_in.dwUnattendedTimeoutMs;
            break;
        case zivo::BoxPresentation::Show:
        default:
            break;
        }
        const int nUnattended = static_cast<int>(pRow ? pRow->nUnattendedAnswer : kDialogChangesNothing);
        dialog.nUnattendedAnswer = nUnattended;
        // A question someone answers is taken as confirmed, so the plan shows what follows.
        const bool bUserAnswers = dialog.bShown && dialog.dwTimeLimitMs == INFINITE && bQuestion;
        dialog.nPlanAnswer = bUserAnswers ? static_cast<int>(kDialogOk) : nUnattended;
        Add(step);
        if (m_bEnded) return;
        m_plan.foresight.dialogs.push_back(dialog);
        if (!pRow) {
            if (m_in.bForesee) LogUnknownDialog(nId);
            End(UnknownDialogOutcome(), /*bStep=*/false);
            return;
        }
        if (m_in.bForesee && !dialog.bShown) LogDialogNotShown(*pRow);
        if (bQuestion && dialog.nPlanAnswer != kDialogOk) End(notConfirmed, /*bStep=*/false);
    }

    void Backup(size_t i) {
        const bool bCompatible = Record(i).pCompatible != nullptr;
        Add(SBackupStep{Edition(i), bCompatible});
        if (Foreseeing())
            m_updater[i].bRead = ForeseeBackup(m_plan.foresight, Record(i), bCompatible, &m_updater[i].settings);
    }

    // Whether the plan foresees the edition gone.
    bool Remove(size_t i, BOOL bSilent) {
        Add(SRemoveStep{Edition(i), bSilent});
        if (!Foreseeing()) return true;
        return ForeseeRemoval(PlanProductFor(m_plan.foresight, Edition(i)).removal, Record(i), bSilent);
    }

    void KeepInPlace(size_t i) {
        Add(SKeepInPlaceStep{Edition(i)});
        if (Foreseeing()) PlanProductFor(m_plan.foresight, Edition(i)).bKeptInPlace = true;
    }

    void Restore(size_t i) {
        Add(SRestoreStep{Edition(i), Record(i).pCompatible != nullptr});
    }

    void Install(int nSetupMode) {
        Add(SInstallStep{m_in.bSilent, nSetupMode});
        if (m_bEnded) return;
        // The installer's expected code: a successful install.
        m_plan.foresight.end = InstallerOutcome(ERROR_SUCCESS);
        if (m_in.bForesee)
            ForeseeInstall(m_plan.foresight, m_in.strExtraProperties, m_in.strUserInfo, *m_in.pCurrent, m_in.bSilent,
                           nSetupMode, m_bServerMode || m_in.pCurrent->m_bForceServerMode);
    }

    SRunPlan& m_plan;
    const SPlanInput& m_in;
    bool m_bEnded = false;       // the foreseen path has come to its end
    bool m_bServerMode = false;  // foreseen: several editions confirmed
    std::vector<SUpdaterRead> m_updater;  // per edition: the preferences its backup would read
};

} // namespace

SPlanProduct& PlanProductFor(SPlanForesight& foresight, SEditionRef edition) {
    for (SPlanProduct& product : foresight.products)
        if (product.edition == edition) return product;
    foresight.products.emplace_back();
    foresight.products.back().edition = edition;
    return foresight.products.back();
}

SRunPlan PlanRun(const SPlanInput& input) {
    SRunPlan plan;
    CPlanner(plan, input).Decide();
    return plan;
}

void PlanFlow(SRunPlan& plan, const SPlanInput& input, const SFlowParams& params) {
    if (!input.pCurrent) return;
    CPlanner(plan, input).Flow(params);
}
