// The four flows planned and carried out over recorded actions: what is backed up,
// removed (with which silent flag), restored and installed, in which order.
#include <gtest/gtest.h>

#include "apply/apply_plan.h"
#include "checker_test_env.h"
#include "discover/install_decision.h"
#include "flows/setup_runner.h"
#include "plan/plan_run.h"

namespace {

using namespace checker_test;

// One Rec per installed product record. `status` goes into m_nUpdateStat, `compatible` decides
// whether the record points at the shared compatible product, and `updaterSaved` sets
// bUpdaterSettingsSaved.
struct Rec {
    int status;
    bool compatible = false;
    bool removed = true;          // what the uninstall answers
    bool updaterSaved = false;
};

// FlowRecorder builds a product list from Recs and hands the plan fake actions that each append a
// line to m_calls. Tests can then compare the exact order of backups, removals, restores, updater
// writes and the install.
class FlowRecorder {
public:
    explicit FlowRecorder(const std::vector<Rec>& recs) {
        for (size_t i = 0; i < recs.size(); ++i) {
            auto record = std::make_unique<ProductRecord>();
            // The record's name is its index as text ("0", "1", ...). The call lines name records
            // this way, and the uninstall fake turns it back with stoul to find its Rec.
            record->strRegName = std::to_wstring(i);
            record->m_nUpdateStat = recs[i].status;
            // Every compatible record points at the same m_compatible object; a null pointer marks
            // a record that has none.
            record->pCompatible = recs[i].compatible ? &m_compatible : nullptr;
            record->strUpdaterPlatform = L"P" + std::to_wstring(i);
            record->bUpdaterSettingsSaved = recs[i].updaterSaved;
            // With 0 here and 1 below, an updater write logs "01", since both numbers are joined
            // without a separator, as in "updater P0 01".
            record->nEnableUpgradeEx = 0;
            record->nNeverRemindMe = 1;
            m_current.m_vecCurrentInstallProduct.push_back(std::move(record));
        }
        // A factory of fakes: for an action name it returns a callback that logs "<name> <index>"
        // and answers TRUE, so backups, restores and keeps never fail in these tests.
        const auto step = [this](const wchar_t* what) {
            return [this, what](ProductRecord& r) {
                m_calls.push_back(std::wstring(what) + L" " + r.strRegName);
                return TRUE;
            };
        };
        m_ops.backupProduct = step(L"backup");
        m_ops.restoreProduct = step(L"restore");
        m_ops.backupCompatible = step(L"backup-compatible");
        m_ops.restoreCompatible = step(L"restore-compatible");
        m_ops.keepMarks = step(L"keep");
        // recs is captured by copy because this callback is called after the constructor's
        // argument is gone.
        m_ops.uninstall = [this, recs](ProductRecord& r, const std::wstring& code, BOOL silent) {
            m_calls.push_back(L"uninstall " + r.strRegName + L" silent " + std::to_wstring(silent) +
                              L" " + code);
            // The answer comes from the record's Rec, so a test can make any one removal fail.
            return recs[std::stoul(r.strRegName)].removed ? TRUE : FALSE;
        };
        // The install always answers ERROR_SUCCESS_REBOOT_REQUIRED, which lets a test see whether
        // the run's outcome carries the install's own code.
        m_ops.runSetup = [this](const std::wstring& extra, const std::wstring& info, CProductInfoReg&,
                             const std::wstring& code, BOOL silent, int mode) {
            m_calls.push_back(L"setup mode " + std::to_wstring(mode) + L" silent " +
                              std::to_wstring(silent) + L" " + code + L" " + extra + L" " + info);
            return Outcome(ERROR_SUCCESS_REBOOT_REQUIRED, L"setup");
        };
        m_ops.writeUpdaterSettings = [this](const std::wstring& platform, DWORD e, DWORD n) {
            m_calls.push_back(L"updater " + platform + L" " + std::to_wstring(e) +
                              std::to_wstring(n));
        };
    }

    // Plans the flow over the current records, then applies the plan with "{PKG}" as the package
    // code. "X=1" and "info" show up at the end of the setup line. m_calls is not cleared, so a
    // second Run on the same recorder returns the earlier calls too.
    std::vector<std::wstring> Run(const SFlowParams& params, BOOL silent) {
        SPlanInput input;
        input.pCurrent = &m_current;
        input.bSilent = silent;
        input.strExtraProperties = L"X=1";
        input.strUserInfo = L"info";
        SRunPlan plan;
        PlanFlow(plan, input, params);
        m_outcome = ApplyRunPlan(plan, &m_current, L"{PKG}", m_ops, nullptr, RunOutcome{});
        return m_calls;
    }
    RunOutcome m_outcome;

    CPrivateTemp m_temp;
    CompatibleProduct m_compatible;
    CProductInfoReg m_current{L"nothing.ini"};
    SRunActions m_ops;
    std::vector<std::wstring> m_calls;
};

using Calls = std::vector<std::wstring>;

TEST(UpgradeFlows, MinorKeepsTheProductAndWritesNoUpdaterValues) {
    // Under the minor flow the product is kept rather than removed. No updater line is written
    // even though its settings were saved.
    FlowRecorder flow({{.status = UPDATE_MINOR, .compatible = false, .removed = true, .updaterSaved = true}});
    EXPECT_EQ(flow.Run(kMinorFlow, FALSE),
              (Calls{L"keep 0", L"setup mode 2 silent 0 {PKG} X=1 info"}));
    EXPECT_EQ(flow.m_temp.LogMessages().front(), L"DoMinorUpgrade");
}

TEST(UpgradeFlows, MajorRemovesEverythingSilentlyAndPutsUpdaterValuesBack) {
    FlowRecorder flow({{.status = UPDATE_MAJOR, .compatible = false, .removed = true, .updaterSaved = true},
                       {.status = UPDATE_COMPATIBLE, .compatible = true, .removed = true, .updaterSaved = true},
                       {.status = UPDATE_MAJOR, .compatible = false, .removed = true, .updaterSaved = false}});
    // All backups come first in record order, the compatible record through backup-compatible.
    // Then each record is removed (silent 1 although the run is not silent) and restored, and the
    // install takes the run's silence. Here only P0 gets an updater line: record 1 is compatible
    // and record 2 saved nothing.
    EXPECT_EQ(flow.Run(kMajorFlow, FALSE),
              (Calls{L"backup 0", L"backup-compatible 1", L"backup 2",
                     L"uninstall 0 silent 1 {PKG}", L"restore 0",
                     L"uninstall 1 silent 1 {PKG}", L"restore-compatible 1",
                     L"uninstall 2 silent 1 {PKG}", L"restore 2",
                     L"setup mode 1 silent 0 {PKG} X=1 info", L"updater P0 01"}));
    EXPECT_EQ(flow.m_outcome.dwCode, static_cast<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED));  // the install's own code
}

// Two records are removed and then one install runs, hence three calls. Only the first removal
// follows the run's silence (0); later ones are forced silent. The install mode tells the flows
// apart: 2 for minor, 0 for a different product.
TEST(UpgradeFlows, FirstRemovalTakesTheRunsSilenceInTheMinorAndDifferentProductFlows) {
    for (const SFlowParams* params : {&kMinorFlow, &kDiffProductFlow}) {
        FlowRecorder flow({{.status = UPDATE_DIFF_PRODUCT}, {.status = UPDATE_DIFF_PRODUCT}});
        const Calls calls = flow.Run(*params, FALSE);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], L"uninstall 0 silent 0 {PKG}");
        EXPECT_EQ(calls[1], L"uninstall 1 silent 1 {PKG}");
        EXPECT_EQ(calls[2].substr(0, 12), params == &kMinorFlow ? L"setup mode 2" : L"setup mode 0");
    }
}

// The failed first removal does not stop the second one. No setup line follows, and the outcome is
// ERROR_INSTALL_FAILURE instead of the install's code.
TEST(UpgradeFlows, OneFailedRemovalStillProcessesTheRestAndInstallsNothing) {
    FlowRecorder flow({{.status = UPDATE_MAJOR, .compatible = false, .removed = false, .updaterSaved = true},
                       {.status = UPDATE_MAJOR, .compatible = false, .removed = true, .updaterSaved = true}});
    EXPECT_EQ(flow.Run(kMajorFlow, TRUE),
              (Calls{L"backup 0", L"backup 1", L"uninstall 0 silent 1 {PKG}", L"restore 0",
                     L"uninstall 1 silent 1 {PKG}", L"restore 1"}));
    EXPECT_EQ(flow.m_temp.LogMessages().back(),
              L"DoMajorUpgrade uninstall failed, one product uninstall failed.");
    EXPECT_EQ(flow.m_outcome.dwCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
}

TEST(UpgradeFlows, FailureAndEmptyListMessagesOfEachFlow) {
    const struct {
        const SFlowParams* params;
        std::vector<std::wstring> failedLog;  // the log after one failed removal
        std::vector<std::wstring> emptyLog;   // the log with no product to remove
    } cases[] = {
        {.params = &kDiffProductFlow, .failedLog = {}, .emptyLog = {L"DoDiffProductInstall product size error"}},
        {.params = &kMinorFlow,
         .failedLog = {L"DoMinorUpgrade", L"DoMinorUpgrade uninstall failed, one product uninstall failed."},
         .emptyLog = {L"DoMinorUpgrade", L"DoMinorUpgrade product size error"}},
        {.params = &kMajorFlow,
         .failedLog = {L"DoMajorUpgrade", L"DoMajorUpgrade uninstall failed, one product uninstall failed."},
         .emptyLog = {L"DoMajorUpgrade", L"DoMajorUpgrade product size error"}},
        {.params = &kCompatibleFlow, .failedLog = {L"DoCompatibleUpgrade", L"DoMajorUpgrade uninstall failed"},
         .emptyLog = {L"DoCompatibleUpgrade", L"Current Product size error"}},
    };
    for (const auto& c : cases) {
        // The last empty-list log line differs for each flow, so it labels the failing case.
        SCOPED_TRACE(c.emptyLog.back());
        {
            FlowRecorder flow({{.status = UPDATE_DIFF_PRODUCT, .compatible = false, .removed = false}});
            flow.Run(*c.params, TRUE);
            EXPECT_EQ(flow.m_temp.LogMessages(), c.failedLog);
        }
        // With no records, every flow calls nothing and ends with ERROR_INVALID_DATA.
        FlowRecorder flow({});
        EXPECT_TRUE(flow.Run(*c.params, TRUE).empty());
        EXPECT_EQ(flow.m_outcome.dwCode, static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(flow.m_temp.LogMessages(), c.emptyLog);
    }
}

// The compatible record is removed and carried over through the compatible backup and restore, and
// the minor record is kept. No updater line appears although record 0 saved its settings.
TEST(UpgradeFlows, CompatibleRecordUnderMinorIsCarriedOverButItsUpdaterValuesAreNot) {
    FlowRecorder flow({{.status = UPDATE_COMPATIBLE, .compatible = true, .removed = true, .updaterSaved = true},
                       {.status = UPDATE_MINOR}});
    EXPECT_EQ(flow.Run(kMinorFlow, TRUE),
              (Calls{L"backup-compatible 0", L"uninstall 0 silent 1 {PKG}",
                     L"restore-compatible 0", L"keep 1",
                     L"setup mode 2 silent 1 {PKG} X=1 info"}));
}

} // namespace
