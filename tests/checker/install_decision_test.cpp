/*
 * Checks how the installer checker classifies installed editions against the package it carries,
 * and how a full run acts on that classification. Package loads the package description from the
 * fixture setup.ini. Current builds an installed-products list from the same fixture and adds the
 * editions a test describes. Each test then feeds these into the status computation, the version
 * gates or a whole CRunContext run. Recorder stands in for every action with an effect, so tests
 * compare its recorded dialogs and installs, the log lines CPrivateTemp gathers and the code
 * Finish returns. The plan-file test swaps the sibling-name random source and restores it after
 * each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "checker_test_env.h"
#include "product_codes.h"
#include "apply/apply_plan.h"
#include "discover/install_decision.h"
#include "handles.h"
#include "log_folder.h"
#include "run/dialogs.h"
#include "run/plan_output.h"
#include "run/run_context.h"

namespace {

using namespace checker_test;

// An installed edition as a test describes it.
struct Installed {
    const wchar_t* productCode;
    const wchar_t* upgradeCode;
    // The defaults leave updater platform and product empty, mark a Windows Installer install and
    // use the version GetPackageVersion reports, so an edition with the package's own codes comes
    // out as a minor upgrade whose version gate passes.
    const wchar_t* platform = L"";
    const wchar_t* product = L"";
    int useMsi = 1;
    int cloudEnable = 0;
    const wchar_t* version = L"3.4.6.2";
    // The record has no field for this: Current folds it into the registry name as " with mode",
    // and ServerModeByName reads it back from there.
    bool serverModeValue = false;
};

// ReadInstalledProducts reads nothing here and returns 0; Current then puts the test's editions
// into the installed list itself.
class CReadOnlyLists : public CProductInfoReg {
public:
    using CProductInfoReg::CProductInfoReg;
    int ReadInstalledProducts() override { return 0; }
};

// A Load result other than 1 fails the test at once, but the object is still returned.
CProductInfoIni Package() {
    CProductInfoIni package(checker_test::FixturePath(L"setup.ini"));
    EXPECT_EQ(package.Load(), 1);
    return package;
}

// The shipped compatible list plus the given editions.
std::unique_ptr<CProductInfoReg> Current(const std::vector<Installed>& installed) {
    // Loads the same fixture so that the compatible-product list comes from it; the Load result is
    // not checked.
    auto current = std::make_unique<CReadOnlyLists>(checker_test::FixturePath(L"setup.ini"));
    current->Load();
    int n = 0;
    for (const Installed& i : installed) {
        auto record = std::make_unique<ProductRecord>();
        // Names are numbered in order so each record is distinct, and the " with mode" suffix is
        // the only place serverModeValue is kept.
        record->strRegName = L"Edition " + std::to_wstring(n++) + (i.serverModeValue ? L" with mode" : L"");
        // Product id and product code get the same value.
        record->strProductCode = record->strProductId = i.productCode;
        record->strUpgradeCode = i.upgradeCode;
        record->strUpdaterPlatform = i.platform;
        record->strUpdaterProduct = i.product;
        record->m_bUseMsiInstaller = i.useMsi;
        record->nCloudEnable = i.cloudEnable;
        record->strVersion = i.version;
        current->m_vecCurrentInstallProduct.push_back(std::move(record));
    }
    return current;
}

// Returns 1 when the registry name carries the suffix Current adds for serverModeValue, else 0; it
// is handed to the decision as its question of whether an edition has a server-mode value.
int ServerModeByName(const ProductRecord& record) {
    return record.strRegName.find(L" with mode") != std::wstring::npos ? 1 : 0;
}

struct StatCase {
    const char* what;
    std::vector<Installed> installed;
    int status;
    // Each record's m_nUpdateStat after the computation, one per installed edition, in order.
    std::vector<int> recordStats;
    // The m_bForceServerMode expected afterwards; in these cases only a compatible match on the
    // first record sets it.
    int forceServerMode;
    int compatibleIndex;  // of the first record; -1 for none
};

// Each case runs ComputeUpdateStat on the fixture package and a fresh list, then checks the
// returned status, every record's status, the forced server mode, the compatible entry the first
// record links to, and the two log lines. With several editions the result is UPDATE_MULTIPLE plus
// UPDATE_MINOR when the first is a minor match and plus UPDATE_MAJOR otherwise. When the first
// edition has a server-mode value, its own status stands alone.
TEST(InstallDecision, UpdateStatus) {
    // Among the single-edition cases, letter case is ignored in codes and in the updater platform.
    // A cloud-enabled edition with the package's codes counts as a different product, and so does
    // one installed without Windows Installer, which counts as major. The business codes under
    // another updater platform are also a different product.
    const StatCase cases[] = {
        {.what = "nothing installed", .installed = {}, .status = UPDATE_NEW, .recordStats = {}, .forceServerMode = 0,
         .compatibleIndex = -1},
        {.what = "same product through Windows Installer",
         .installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade}}, .status = UPDATE_MINOR,
         .recordStats = {2}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same product through InstallShield",
         .installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 0}},
         .status = UPDATE_MAJOR, .recordStats = {4}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same product, cloud consumer",
         .installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 1}},
         .status = UPDATE_DIFF_PRODUCT, .recordStats = {1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same upgrade line", .installed = {{.productCode = kOtherCode, .upgradeCode = kPackageUpgrade}},
         .status = UPDATE_MAJOR, .recordStats = {4}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same ProductCode only", .installed = {{.productCode = kPackageCode, .upgradeCode = kOtherUpgrade}},
         .status = UPDATE_DIFF_PRODUCT, .recordStats = {1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "listed compatible but same upgrade line",
         .installed = {{.productCode = kConsumerCode, .upgradeCode = kPackageUpgrade, .platform = L"PELINORAX00"}},
         .status = UPDATE_MAJOR, .recordStats = {4}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "compatible business edition",
         .installed = {{.productCode = kBusinessCode, .upgradeCode = kBusinessUpgrade, .platform = L"DRVK00"}},
         .status = UPDATE_COMPATIBLE, .recordStats = {8}, .forceServerMode = 1, .compatibleIndex = 1},
        {.what = "compatible, other letter case",
         .installed = {{.productCode = L"{e4b92c17-3d8f-4a61-b07e-5c2d9f1a6b83}", .upgradeCode = kBusinessUpgrade,
                        .platform = L"drvk00"}},
         .status = UPDATE_COMPATIBLE, .recordStats = {8}, .forceServerMode = 1, .compatibleIndex = 1},
        {.what = "compatible entry written in lower case",
         .installed = {{.productCode = L"{8B2F6C9D-E1A4-4D37-9C6B-2A0E8F5D1B74}", .upgradeCode = kBusinessUpgrade,
                        .platform = L"DRVK00"}},
         .status = UPDATE_COMPATIBLE, .recordStats = {8}, .forceServerMode = 1, .compatibleIndex = 3},
        {.what = "business codes, other updater platform",
         .installed = {{.productCode = kBusinessCode, .upgradeCode = kBusinessUpgrade, .platform = L"YSTR00"}},
         .status = UPDATE_DIFF_PRODUCT, .recordStats = {1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same updater identity",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kOtherUpgrade, .platform = L"PELINORAX00",
                        .product = L"SVR"}},
         .status = UPDATE_MAJOR, .recordStats = {4}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "same updater platform, other product",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kOtherUpgrade, .platform = L"PELINORAX00",
                        .product = L"VanteloPro"}},
         .status = UPDATE_DIFF_PRODUCT, .recordStats = {1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "codes differing only in case",
         .installed = {{.productCode = L"{7c3e9b1a-d6f4-4a82-b5c8-0e2d7a9f3c61}",
                        .upgradeCode = L"{6a3e1b70-4c2d-4e8f-9a41-d5c7e2b9f013}"}},
         .status = UPDATE_MINOR, .recordStats = {2}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "compatible without forced server mode",
         .installed = {{.productCode = L"{ABCDEF00-0000-0000-0000-000000000000}", .upgradeCode = kOtherUpgrade,
                        .platform = L"ZZZ00"}},
         .status = UPDATE_COMPATIBLE, .recordStats = {8}, .forceServerMode = 0, .compatibleIndex = 4},
        {.what = "two, first of the upgrade line",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kPackageUpgrade},
                       {.productCode = kOtherCode, .upgradeCode = kOtherUpgrade}},
         .status = UPDATE_MULTIPLE | UPDATE_MAJOR, .recordStats = {4, 1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "two, first a different product",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kOtherUpgrade},
                       {.productCode = kPackageCode, .upgradeCode = kPackageUpgrade}},
         .status = UPDATE_MULTIPLE | UPDATE_MAJOR, .recordStats = {1, 2}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "two, first the same product",
         .installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade},
                       {.productCode = kOtherCode, .upgradeCode = kOtherUpgrade}},
         .status = UPDATE_MULTIPLE | UPDATE_MINOR, .recordStats = {2, 1}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "two, first knows its server mode",
         .installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"3.4.6.2", .serverModeValue = true},
                       {.productCode = kOtherCode, .upgradeCode = kPackageUpgrade}},
         .status = UPDATE_MINOR, .recordStats = {2, 4}, .forceServerMode = 0, .compatibleIndex = -1},
        {.what = "two, first knows its server mode and differs",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kOtherUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"", .serverModeValue = true},
                       {.productCode = kOtherCode, .upgradeCode = kPackageUpgrade}},
         .status = UPDATE_DIFF_PRODUCT, .recordStats = {1, 4}, .forceServerMode = 0, .compatibleIndex = -1},
        // In a list only later editions are looked up as compatible, and their
        // FORCESTEMODE is not applied.
        {.what = "two, compatible first and later",
         .installed = {{.productCode = kBusinessCode, .upgradeCode = kBusinessUpgrade, .platform = L"DRVK00"},
                       {.productCode = kBusinessCode, .upgradeCode = kBusinessUpgrade, .platform = L"DRVK00"}},
         .status = UPDATE_MULTIPLE | UPDATE_MAJOR, .recordStats = {1, 8}, .forceServerMode = 0, .compatibleIndex = -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh private temp per case, so LogMessages holds only this case's lines.
        CPrivateTemp temp;
        const CProductInfoIni package = Package();
        // Built after the fixture's entries, so anything appended below follows them in
        // m_vecCompatibles.
        auto current = Current(c.installed);
        // One more compatible entry, one that does not force server mode.
        auto extra = std::make_unique<CompatibleProduct>();
        // The "compatible without forced server mode" case copies this id, upgrade code and
        // platform and expects forceServerMode to stay 0.
        extra->strProductId = L"{ABCDEF00-0000-0000-0000-000000000000}";
        extra->strUpgradeId = kOtherUpgrade;
        extra->strUpdaterPlatform = L"ZZZ00";
        current->m_vecCompatibles.push_back(std::move(extra));

        // ServerModeByName answers the server-mode question from the names Current gave.
        EXPECT_EQ(ComputeUpdateStat(*current, package, ServerModeByName), c.status);
        // ASSERT rather than EXPECT, so the indexed loop below cannot run past the list.
        ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), c.recordStats.size());
        for (size_t i = 0; i < c.recordStats.size(); ++i)
            EXPECT_EQ(current->m_vecCurrentInstallProduct[i]->m_nUpdateStat, c.recordStats[i]) << i;
        EXPECT_EQ(current->m_bForceServerMode, c.forceServerMode);
        // With nothing installed there is no first record whose compatible link could be checked.
        if (!c.recordStats.empty()) {
            const CompatibleProduct* expected =
                c.compatibleIndex < 0 ? nullptr : current->m_vecCompatibles[c.compatibleIndex].get();
            EXPECT_EQ(current->m_vecCurrentInstallProduct[0]->pCompatible, expected);
        }
        const auto messages = temp.LogMessages();
        // Exactly two lines whatever the outcome: the package's own codes, then the number of
        // installed editions.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], std::wstring(L"strProductCode:") + kPackageCode +
                                   L", strUpgradeCode:" + kPackageUpgrade);
        EXPECT_EQ(messages[1], L"CurrentInstallProduct size:" + std::to_wstring(c.installed.size()));
    }
}

// minorAllowed and majorAllowed are IsVersionAllowed's results with its last argument true and
// false.
struct VersionCase {
    const wchar_t* package;
    const wchar_t* installed;
    int minorAllowed;
    int majorAllowed;
};

TEST(InstallDecision, VersionGate) {
    const VersionCase cases[] = {
        {.package = L"3.4.6.2", .installed = L"3.4.6.2", .minorAllowed = 1, .majorAllowed = 0},
        {.package = L"3.4.6.2", .installed = L"3.4.6.3", .minorAllowed = 0, .majorAllowed = 0},
        {.package = L"3.4.6.2", .installed = L"3.4.6.1", .minorAllowed = 1, .majorAllowed = 1},
        {.package = L"3.4.6.2", .installed = L"3.4.6", .minorAllowed = 1, .majorAllowed = 1},
        {.package = L"3.4.6.2", .installed = L"", .minorAllowed = 1, .majorAllowed = 1},      // no version known
        {.package = L"3.4.6.2", .installed = L"10.0", .minorAllowed = 0, .majorAllowed = 0},  // numbers, not text order
        {.package = L"3.46.9.7603", .installed = L"3.46.10.0", .minorAllowed = 0, .majorAllowed = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.installed)));
        EXPECT_EQ(IsVersionAllowed(c.package, c.installed, true), c.minorAllowed);
        EXPECT_EQ(IsVersionAllowed(c.package, c.installed, false), c.majorAllowed);
    }
}

// GetPackageVersion has to equal the Installed default version, which is why default editions pass
// the minor gate in the other tests. IsPackageVersionAllowed applies the same gates to the first
// installed edition only: in the fourth case the second edition at 9.0 does not block anything,
// and with nothing installed both gates allow.
TEST(InstallDecision, PackageVersionIsThisProgramsProductVersion) {
    EXPECT_EQ(GetPackageVersion(), L"3.4.6.2");
    const struct {
        std::vector<Installed> installed;
        int minorAllowed;
        int majorAllowed;
    } cases[] = {
        {.installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"3.4.6.2"}},
         .minorAllowed = 1, .majorAllowed = 0},
        {.installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"3.4.6.3"}},
         .minorAllowed = 0, .majorAllowed = 0},
        {.installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"3.4.5.9"}},
         .minorAllowed = 1, .majorAllowed = 1},
        // Only the first edition counts.
        {.installed = {{.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"3.4.5.0"},
                       {.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"9.0"}},
         .minorAllowed = 1, .majorAllowed = 1},
        {.installed = {}, .minorAllowed = 1, .majorAllowed = 1},
    };
    for (const auto& c : cases) {
        auto current = Current(c.installed);
        EXPECT_EQ(IsPackageVersionAllowed(*current, true), c.minorAllowed);
        EXPECT_EQ(IsPackageVersionAllowed(*current, false), c.majorAllowed);
    }
}

// Records what the run asked and started: the dialogs, and the install, named by the
// flow the plan took it through (a new install by the install itself). Every other
// step succeeds without doing anything.
struct Recorder {
    // Every dialog and install, in order, as text that the cases compare whole.
    std::vector<std::wstring> calls;
    // 1 goes on and 2 or 0 ends a question in the run tests; kDialogTimedOut stands for a dialog
    // nobody answered.
    INT_PTR answer = 1;  // what every dialog returns
    // What stationVisible reports; false takes the paths where no dialog can be shown.
    bool stationVisible = true;
    // The list the install was handed, compared with the context's own to show that runSetup gets
    // that very object.
    const CProductInfoReg* flowCurrent = nullptr;
    // Set by RunDecision so runSetup can read the plan's flow name when it is called; it stays
    // null when a test calls ApplyRunPlan directly.
    const CRunContext* context = nullptr;

    SRunActions Actions() {
        SRunActions a;
        // Records the id, adds "?" when the instance handle differs from the one RunDecision gives
        // the context, and adds " limit" when a timeout other than INFINITE is passed; "121 limit"
        // is the silent-run form.
        a.showDialog = [this](int nId, HINSTANCE h, DWORD timeoutMs) {
            calls.push_back(std::to_wstring(nId) + (h == reinterpret_cast<HINSTANCE>(0x400000) ? L"" : L"?") +
                            (timeoutMs == INFINITE ? L"" : L" limit"));
            return answer;
        };
        // Backups, restores, uninstall, marks and updater settings all succeed and do nothing, so
        // only dialogs and the install leave traces.
        const auto done = [](ProductRecord&) { return TRUE; };
        a.backupProduct = a.restoreProduct = a.backupCompatible = a.restoreCompatible = a.keepMarks = done;
        a.uninstall = [](ProductRecord&, const std::wstring&, BOOL) { return TRUE; };
        a.writeUpdaterSettings = [](const std::wstring&, DWORD, DWORD) {};
        // A known flow name is recorded by its label with code, silent, extra and user, and
        // returns 1641. No context, or a flow name not in the map as in a new install, is recorded
        // as RunSetup with extra, user, code, silent and mode, and returns 3010. The two codes let
        // the exit code show which path ran.
        a.runSetup = [this](const std::wstring& extra, const std::wstring& user,
                            CProductInfoReg& current, const std::wstring& code, BOOL silent,
                            int mode) {
            flowCurrent = &current;
            static const std::map<std::wstring, std::wstring> kFlowNames = {
                {L"diffProduct", L"DoDiffProductInstall"}, {L"minor", L"DoMinorUpgrade"},
                {L"major", L"DoMajorUpgrade"}, {L"compatible", L"DoCompatibleUpgrade"}};
            const auto flow = kFlowNames.find(context ? context->m_plan.strFlow : std::wstring());
            if (flow == kFlowNames.end()) {
                calls.push_back(L"RunSetup(" + extra + L"," + user + L"," + code + L"," +
                                std::to_wstring(silent) + L"," + std::to_wstring(mode) + L")");
                return Outcome(ERROR_SUCCESS_REBOOT_REQUIRED, L"setup");
            }
            calls.push_back(flow->second + L"(" + code + L"," + std::to_wstring(silent) + L"," + extra + L"," +
                            user + L")");
            return Outcome(ERROR_SUCCESS_REBOOT_INITIATED, L"flow");
        };
        // The same server-mode query the status test uses, so a " with mode" edition behaves alike
        // in a full run.
        a.hasServerModeValue = ServerModeByName;
        a.stationVisible = [this] { return stationVisible; };
        // 300000 ms is the limit the log reports as "300 s".
        a.dwUnattendedTimeoutMs = 300000;
        return a;
    }
};

// The decision with the recorder's actions, the release's package and these editions.
void RunDecision(CRunContext& context, Recorder& recorder, const wchar_t* commandLine,
                 const std::vector<Installed>& installed) {
    // The handle value is only a marker compared in showDialog; with it the recorded ids carry no
    // "?".
    context.m_hInstance = reinterpret_cast<HINSTANCE>(0x400000);
    // Set before the actions are built and before Run, since runSetup reads the plan's flow from
    // the context at call time.
    recorder.context = &context;
    context.m_actions = recorder.Actions();
    // The command line is parsed first; the package and the installed list are given before Run,
    // which logs and does nothing without them.
    context.ParseCommandLine(commandLine);
    context.m_pInstallProductInfo = std::make_unique<CProductInfoIni>(Package());
    context.m_pCurrentProductInfo = Current(installed);
    context.Run();
}

struct RunCase {
    const char* what;
    std::vector<Installed> installed;
    const wchar_t* commandLine;
    INT_PTR answer;
    // The number logged as "update status:". Here 0 is nothing installed, 1 a different product, 2
    // minor, 4 major, 8 compatible, and 0x84 several editions headed by a major match.
    int status;
    std::vector<std::wstring> calls;
    int forceServerMode;
    DWORD exitCode;  // the install answers 1641 through a flow, 3010 on its own: passed on as they are
};

// How every flow label's arguments begin: the package code and a comma, followed by the silent
// flag.
const std::wstring kArgs = std::wstring(L"(") + kPackageCode + L",";

// Runs the whole decision per case and checks the recorded calls, forced server mode, shared list,
// log lines and exit code. 102 asks before installing beside a different product, and 118 asks
// before several editions are replaced. 121 appears when the version gate refuses. Answer 1 goes
// on, 2 or 0 ends with 1602, and a refusal by version ends with 1638. A silent run skips 102 and
// 118 whatever the answer, but still shows 121 with a time limit.
TEST(InstallDecision, RunAsksAndStartsOneFlow) {
    // The package's codes both match here; line shares only the upgrade code, other shares
    // neither, and business matches a compatible entry. The version variants below steer the minor
    // and major gates.
    const Installed same = {.productCode = kPackageCode, .upgradeCode = kPackageUpgrade};
    Installed sameNewer = same;
    sameNewer.version = L"3.4.6.3";
    const Installed line = {.productCode = kOtherCode, .upgradeCode = kPackageUpgrade};
    Installed lineOlder = line;
    lineOlder.version = L"3.4.6.1";
    Installed lineWithMode = lineOlder;
    lineWithMode.serverModeValue = true;
    const Installed other = {.productCode = kOtherCode, .upgradeCode = kOtherUpgrade};
    const Installed business = {.productCode = kBusinessCode, .upgradeCode = kBusinessUpgrade, .platform = L"DRVK00"};

    // Switches show in the recorded arguments: /O adds CA_ONEUSERMODE=1, /I passes a user value,
    // /G adds infra_gen and /S turns the silent flag to 1.
    const RunCase cases[] = {
        {.what = "new install", .installed = {}, .commandLine = L"/O /I \"a\" /G 5", .answer = 1, .status = 0,
         .calls = {L"RunSetup(CA_ONEUSERMODE=1,\"a\",infra_gen=5," + std::wstring(kPackageCode) + L",0,0)"},
         .forceServerMode = 0, .exitCode = 3010},
        {.what = "new install, silent", .installed = {}, .commandLine = L"/S", .answer = 1, .status = 0,
         .calls = {L"RunSetup(,," + std::wstring(kPackageCode) + L",1,0)"}, .forceServerMode = 0, .exitCode = 3010},
        {.what = "other product, Continue", .installed = {other}, .commandLine = L"/I u", .answer = 1, .status = 1,
         .calls = {L"102", L"DoDiffProductInstall" + kArgs + L"0,,u)"}, .forceServerMode = 0, .exitCode = 1641},
        {.what = "other product, Cancel", .installed = {other}, .commandLine = L"", .answer = 2, .status = 1,
         .calls = {L"102"}, .forceServerMode = 0, .exitCode = 1602},
        {.what = "other product, closed", .installed = {other}, .commandLine = L"", .answer = 0, .status = 1,
         .calls = {L"102"}, .forceServerMode = 0, .exitCode = 1602},
        {.what = "other product, silent", .installed = {other}, .commandLine = L"/S /O", .answer = 2, .status = 1,
         .calls = {L"DoDiffProductInstall" + kArgs + L"1,CA_ONEUSERMODE=1,)"}, .forceServerMode = 0, .exitCode = 1641},
        {.what = "minor, same version", .installed = {same}, .commandLine = L"", .answer = 1, .status = 2,
         .calls = {L"DoMinorUpgrade" + kArgs + L"0,,)"}, .forceServerMode = 0, .exitCode = 1641},
        {.what = "minor, newer installed", .installed = {sameNewer}, .commandLine = L"", .answer = 1, .status = 2,
         .calls = {L"121"}, .forceServerMode = 0, .exitCode = 1638},
        {.what = "minor, newer installed, silent", .installed = {sameNewer}, .commandLine = L"/S", .answer = 1,
         .status = 2, .calls = {L"121 limit"}, .forceServerMode = 0, .exitCode = 1638},
        {.what = "major, same version", .installed = {line}, .commandLine = L"/S", .answer = 1, .status = 4,
         .calls = {L"121 limit"}, .forceServerMode = 0, .exitCode = 1638},
        {.what = "major, older installed", .installed = {lineOlder}, .commandLine = L"/S", .answer = 1, .status = 4,
         .calls = {L"DoMajorUpgrade" + kArgs + L"1,,)"}, .forceServerMode = 0, .exitCode = 1641},
        {.what = "compatible", .installed = {business}, .commandLine = L"", .answer = 1, .status = 8,
         .calls = {L"DoCompatibleUpgrade" + kArgs + L"0,,)"}, .forceServerMode = 1, .exitCode = 1641},
        {.what = "several, OK", .installed = {lineOlder, other}, .commandLine = L"", .answer = 1, .status = 0x84,
         .calls = {L"118", L"DoMajorUpgrade" + kArgs + L"0,,)"}, .forceServerMode = 1, .exitCode = 1641},
        // The version test after confirmation is made against the first edition.
        {.what = "several, OK, first same version", .installed = {line, lineOlder}, .commandLine = L"", .answer = 1,
         .status = 0x84, .calls = {L"118", L"121"}, .forceServerMode = 1, .exitCode = 1638},
        {.what = "several, Cancel", .installed = {lineOlder, other}, .commandLine = L"", .answer = 2, .status = 0x84,
         .calls = {L"118"}, .forceServerMode = 0, .exitCode = 1602},
        {.what = "several, closed", .installed = {lineOlder, other}, .commandLine = L"", .answer = 0, .status = 0x84,
         .calls = {L"118"}, .forceServerMode = 0, .exitCode = 1602},
        {.what = "several, silent", .installed = {lineOlder, other}, .commandLine = L"/S", .answer = 0, .status = 0x84,
         .calls = {L"DoMajorUpgrade" + kArgs + L"1,,)"}, .forceServerMode = 1, .exitCode = 1641},
        {.what = "several, first with server mode", .installed = {lineWithMode, other}, .commandLine = L"", .answer = 1,
         .status = 4, .calls = {L"DoMajorUpgrade" + kArgs + L"0,,)"}, .forceServerMode = 0, .exitCode = 1641},
        {.what = "several, first other product with server mode",
         .installed = {{.productCode = kOtherCode, .upgradeCode = kOtherUpgrade, .platform = L"", .product = L"",
                        .useMsi = 1, .cloudEnable = 0, .version = L"", .serverModeValue = true},
                       line},
         .commandLine = L"", .answer = 2, .status = 1, .calls = {L"102"}, .forceServerMode = 0, .exitCode = 1602},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        Recorder recorder;
        recorder.answer = c.answer;
        CRunContext context;
        RunDecision(context, recorder, c.commandLine, c.installed);

        EXPECT_EQ(recorder.calls, c.calls);
        // Set in these cases when a compatible edition is found or several editions go ahead, by
        // answer 1 or by a silent run; a declined run leaves 0.
        EXPECT_EQ(context.m_pCurrentProductInfo->m_bForceServerMode, c.forceServerMode);
        // Only checked when an install actually ran.
        if (recorder.flowCurrent) {
            EXPECT_EQ(recorder.flowCurrent, context.m_pCurrentProductInfo.get());
        }
        const auto messages = temp.LogMessages();
        EXPECT_TRUE(checker_test::Contains(messages, L"install product code:" + std::wstring(kPackageCode) +
                                                         L", upgrade code:" + kPackageUpgrade));
        EXPECT_TRUE(checker_test::Contains(messages, L"update status:" + std::to_wstring(c.status)));
        // DoNewInstall is logged exactly when the status is 0.
        EXPECT_EQ(checker_test::Contains(messages, L"DoNewInstall"), c.status == 0);
        EXPECT_EQ(context.Finish(), c.exitCode);
        // "Run result: " is 12 characters, so the first 16 hold it plus the four-digit code every
        // case here ends with, e.g. "Run result: 1641".
        EXPECT_EQ(temp.LogMessages().back().substr(0, 16), L"Run result: " + std::to_wstring(c.exitCode));
    }
}

// Where nobody can see a dialog it is not shown; in a silent run it answers itself
// after the time limit. Either way the answer is the one that changes nothing.
TEST(InstallDecision, DialogsNobodyCanAnswer) {
    // other draws dialog 102, sameNewer dialog 121, and lineOlder beside other dialog 118.
    const Installed other = {.productCode = kOtherCode, .upgradeCode = kOtherUpgrade};
    const Installed sameNewer = {.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .version = L"3.4.6.3"};
    const Installed lineOlder = {.productCode = kOtherCode, .upgradeCode = kPackageUpgrade, .version = L"3.4.6.1"};
    // With no visible station nothing is recorded, and the log says the dialog was taken as answer
    // 2, which gives 1602 for a question and 1638 for 121. A timed-out 121 is logged with its 300
    // s limit. A dialog a person can see writes no "Dialog" line.
    const struct {
        const char* what;
        std::vector<Installed> installed;
        const wchar_t* commandLine;
        bool stationVisible;
        INT_PTR answer;
        std::vector<std::wstring> calls;
        DWORD exitCode;
        const wchar_t* logLine;  // null: no line about a dialog
    } cases[] = {
        {.what = "102, interactive, no visible station", .installed = {other}, .commandLine = L"", .stationVisible = false,
         .answer = 1, .calls = {}, .exitCode = 1602, .logLine = L"Dialog 102 not shown, nobody can see it: taken as answer 2"},
        {.what = "118, interactive, no visible station", .installed = {lineOlder, other}, .commandLine = L"",
         .stationVisible = false, .answer = 1, .calls = {}, .exitCode = 1602,
         .logLine = L"Dialog 118 not shown, nobody can see it: taken as answer 2"},
        {.what = "121, silent, no visible station", .installed = {sameNewer}, .commandLine = L"/S", .stationVisible = false,
         .answer = 2, .calls = {}, .exitCode = 1638, .logLine = L"Dialog 121 not shown, nobody can see it: taken as answer 2"},
        {.what = "121, silent, nobody answers", .installed = {sameNewer}, .commandLine = L"/S", .stationVisible = true,
         .answer = kDialogTimedOut, .calls = {L"121 limit"}, .exitCode = 1638,
         .logLine = L"Dialog 121 closed itself after 300 s: taken as answer 2"},
        {.what = "121, interactive, visible: no time limit", .installed = {sameNewer}, .commandLine = L"",
         .stationVisible = true, .answer = 2, .calls = {L"121"}, .exitCode = 1638, .logLine = nullptr},
        {.what = "102, interactive, visible, Continue", .installed = {other}, .commandLine = L"", .stationVisible = true,
         .answer = 1, .calls = {L"102", L"DoDiffProductInstall" + kArgs + L"0,,)"}, .exitCode = 1641, .logLine = nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        Recorder recorder;
        recorder.answer = c.answer;
        recorder.stationVisible = c.stationVisible;
        CRunContext context;
        RunDecision(context, recorder, c.commandLine, c.installed);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(context.Finish(), c.exitCode);
        const auto messages = temp.LogMessages();
        bool dialogLine = false;
        // Notes whether any line starts with "Dialog ", so that a case without logLine shows no
        // such line was written at all.
        for (const auto& m : messages) dialogLine = dialogLine || m.rfind(L"Dialog ", 0) == 0;
        if (c.logLine) EXPECT_TRUE(checker_test::Contains(messages, c.logLine));
        else EXPECT_FALSE(dialogLine);
    }
}

// A dialog id the checker has no row for is a fault: the run says so and ends with
// its own code, whatever the plan would do next. Never an answer that goes on.
TEST(InstallDecision, UnknownDialogEndsTheRunLoudly) {
    // An id the checker has no row for.
    constexpr int kUnknownId = 999;
    const struct {
        const char* what;
        bool shown;
        bool question;
    } cases[] = {
        {.what = "a notice shown", .shown = true, .question = false},
        {.what = "a question shown", .shown = true, .question = true},
        {.what = "nobody can see it", .shown = false, .question = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        Recorder recorder;
        // Built by hand: an ask step followed by an install step, so going on past the dialog
        // would show up as a recorded install.
        SRunPlan plan;
        SAskStep ask;
        ask.bQuestion = c.question;
        // What a refused question would give; the expected result differs from it, so the unknown
        // id decides the outcome.
        ask.notConfirmed = Outcome(kOutcomeCancelled, L"the removal was not confirmed");
        ask.dialog.nId = kUnknownId;
        ask.dialog.bShown = c.shown;
        plan.steps = {ask, SInstallStep{}};
        CProductInfoReg current;
        CRunContext context;
        // Called without a context, so recorder.context stays null. The outcome is stored in the
        // context so that Finish reports and logs it; the last argument is the outcome the run
        // starts from.
        context.m_outcome = ApplyRunPlan(plan, &current, kPackageCode, recorder.Actions(),
                                         reinterpret_cast<HINSTANCE>(0x400000), Outcome(ERROR_SUCCESS, L""));
        // ERROR_NOT_FOUND, shown as 1168 in the log, whether or not the dialog would be shown and
        // whether or not it asks.
        EXPECT_EQ(context.Finish(), static_cast<DWORD>(ERROR_NOT_FOUND));
        EXPECT_TRUE(recorder.calls.empty());  // nothing shown, nothing installed
        // Exactly two lines: why the run stopped, then its result.
        EXPECT_EQ(temp.LogMessages(),
                  (std::vector<std::wstring>{
                      L"Dialog 999 is not known to this checker: no answer is taken, the run ends",
                      L"Run result: 1168 (a dialog this checker does not know)"}));
    }
}

// Run first with neither description and then with only the package: both times no call and no log
// line.
TEST(InstallDecision, RunWithoutProductDescriptionsDoesNothing) {
    CPrivateTemp temp;
    Recorder recorder;
    CRunContext context;
    context.m_actions = recorder.Actions();
    context.Run();
    context.m_pInstallProductInfo = std::make_unique<CProductInfoIni>(Package());
    context.Run();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(temp.LogMessages().empty());
}

// Random sources a test hands to the sibling names: one name over and over, or none.
constexpr uint8_t kFixedDraw[zivo::kSiblingRandomBytes] = {0x5e, 0xed, 0x5e, 0xed, 0x5e, 0xed, 0x5e, 0xed};
// Hands out the fixed table only when asked for exactly its size, so every draw yields the same
// sibling name; any other size fails.
bool FixedDraw(uint8_t* pBytes, size_t cb) {
    if (cb != sizeof(kFixedDraw)) return false;
    std::memcpy(pBytes, kFixedDraw, cb);
    return true;
}
// Always fails, as if no random bytes could be had.
bool NoDraw(uint8_t*, size_t) { return false; }

// A plan run ends with its plan: at its name or, when a user holds that, at a fresh
// name beside it. When no file can be had for it, the run ends with a failure code
// of its own and a line that says why, never with the code the plan foresaw.
TEST(PlanFile, APlanRunEndsWithItsPlanOrWithAFailureThatSaysWhy) {
    // With this edition the plan foresees 1638, refused by version.
    const Installed sameNewer = {.productCode = kPackageCode, .upgradeCode = kPackageUpgrade, .version = L"3.4.6.3"};
    const struct {
        const char* what;
        bool holdName;              // a user holds Vetra.plan.json
        zivo::RandomFill source;    // null: the system's
        bool takeDrawn;             // the fixed source's name is made first
        std::vector<Installed> installed;
        DWORD exitCode;
        const wchar_t* writtenAt;   // "name", "sibling"; null: not written
        const wchar_t* notWritten;  // the line's why and what the plan foresaw
    } cases[] = {
        {.what = "free name", .holdName = false, .source = nullptr, .takeDrawn = false, .installed = {},
         .exitCode = 0, .writtenAt = L"name", .notWritten = nullptr},
        {.what = "held name", .holdName = true, .source = nullptr, .takeDrawn = false, .installed = {},
         .exitCode = 0, .writtenAt = L"sibling", .notWritten = nullptr},
        {.what = "held name, every drawn name taken", .holdName = true, .source = FixedDraw, .takeDrawn = true,
         .installed = {}, .exitCode = ERROR_CANNOT_MAKE, .writtenAt = nullptr,
         .notWritten = L"(neither this name nor a fresh one beside it could be made the checker's own, error 183|"
                       L"); the plan foresaw 0 (plan: install)"},
        {.what = "held name, no random bytes", .holdName = true, .source = NoDraw, .takeDrawn = false,
         .installed = {}, .exitCode = ERROR_CANNOT_MAKE, .writtenAt = nullptr,
         .notWritten = L"(neither this name nor a fresh one beside it could be made the checker's own, error 31|"
                       L"); the plan foresaw 0 (plan: install)"},
        {.what = "a refusal foreseen, not written", .holdName = true, .source = FixedDraw, .takeDrawn = true,
         .installed = {sameNewer}, .exitCode = ERROR_CANNOT_MAKE, .writtenAt = nullptr,
         .notWritten = L"(neither this name nor a fresh one beside it could be made the checker's own, error 183|"
                       L"); the plan foresaw 1638 (plan: a newer version is installed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        const std::wstring planPath = temp.Path() + L"\\Vetra.plan.json";
        // Opened with share mode 0, so no other open of the file succeeds while this handle holds
        // it.
        zivo::CHandle held;
        if (c.holdName) {
            held.Reset(CreateFileW(planPath.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(held);
        }
        // The name the fixed source produces for this process; creating it beforehand blocks the
        // only sibling that source can offer.
        const std::wstring drawn = zivo::SiblingName(L"Vetra.plan.json", GetCurrentProcessId(), kFixedDraw);
        if (c.takeDrawn) {
            // Known content, checked at the end to show that the file was left alone.
            ASSERT_TRUE(WriteTextFile(temp.Path() + L"\\" + drawn, "the user's"));
        }
        // Set just before the run and reset to the system's right after WriteRunPlan, so later
        // cases and tests draw fresh names.
        zivo::SetSiblingRandomSource(c.source);
        Recorder recorder;
        CRunContext context;
        // A silent plan run; with nothing installed the plan foresees 0 ("plan: install").
        RunDecision(context, recorder, L"/S /Plan", c.installed);
        // Finish comes after the write, so its code reflects what happened to the file.
        WriteRunPlan(context);
        zivo::SetSiblingRandomSource(nullptr);
        EXPECT_EQ(context.Finish(), c.exitCode);

        const auto messages = temp.LogMessages();
        const std::wstring written = L"Plan written:";
        std::wstring path;
        // Keeps the path of the last "Plan written:" line; empty when there is none.
        for (const auto& m : messages)
            if (m.rfind(written, 0) == 0) path = m.substr(written.size());
        // The failure line holds the plan path, a space, head, ": ", the system's words for the
        // error, then tail; the checks fix head and tail and require some words between them.
        // Taken names give error 183 and failing random bytes give error 31.
        if (c.writtenAt == nullptr) {
            EXPECT_EQ(path, L"");
            const std::wstring prefix = L"Plan not written:" + planPath + L" ";
            const std::wstring why(c.notWritten);
            const std::wstring head = why.substr(0, why.find(L'|')), tail = why.substr(why.find(L'|') + 1);
            const auto line = std::find_if(messages.begin(), messages.end(),
                                           [&](const std::wstring& m) { return m.rfind(prefix, 0) == 0; });
            ASSERT_NE(line, messages.end());
            const std::wstring rest = line->substr(prefix.size());
            EXPECT_EQ(rest.substr(0, head.size() + 2), head + L": ") << "the error in words";
            EXPECT_GT(rest.size(), head.size() + 2 + tail.size());
            EXPECT_EQ(rest.substr(rest.size() - std::min(rest.size(), tail.size())), tail);
            // 82 is ERROR_CANNOT_MAKE, and it replaces even the 1638 the plan foresaw.
            EXPECT_EQ(messages.back(), L"Run result: 82 (plan: not written)");
        } else if (std::wstring(c.writtenAt) == L"name") {
            EXPECT_EQ(path, planPath);
        } else {
            // Stem, process id and "-", then 16 characters and ".json"; the size check adds those
            // 16 and the 5 characters of ".json".
            const std::wstring sibling = temp.Path() + L"\\Vetra.plan." + std::to_wstring(GetCurrentProcessId()) + L"-";
            ASSERT_EQ(path.size(), sibling.size() + 16 + 5) << testing::PrintToString(path);
            EXPECT_EQ(path.substr(0, sibling.size()), sibling);
            EXPECT_EQ(path.substr(sibling.size() + 16), L".json");
        }
        // A written file records the same exit code Finish returns, 0 in these cases.
        if (!path.empty()) {
            EXPECT_NE(zivo_test::ReadFileBytes(path).find("\"exitCode\": " + std::to_string(c.exitCode)),
                      std::string::npos);
        }
        // The checker did not overwrite the user's file at the drawn name it could not make its
        // own.
        if (c.takeDrawn) {
            EXPECT_EQ(zivo_test::ReadFileBytes(temp.Path() + L"\\" + drawn), "the user's");
        }
    }
}

} // namespace
