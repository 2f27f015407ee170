#include <gtest/gtest.h>

#include "checker_test_env.h"
#include "product_codes.h"
#include "discover/install_decision.h"
#include "run/run_context.h"

namespace {

using namespace checker_test;

// An installed edition as a test describes it.
struct Installed {
    const wchar_t* productCode;
    const wchar_t* upgradeCode;
    const wchar_t* platform = L"";
    const wchar_t* product = L"";
    int msi = 1;
    int cloud = 0;
    const wchar_t* version = L"3.4.6.2";
    bool serverModeValue = false;
};

class CReadOnlyLists : public CProductInfoReg {
public:
    using CProductInfoReg::CProductInfoReg;
    int ReadInstalledProducts() override { return 0; }
};

CProductInfoIni Package() {
    CProductInfoIni package(checker_test::FixturePath(L"setup.ini"));
    EXPECT_EQ(package.Load(), 1);
    return package;
}

// The shipped compatible list plus the given editions.
std::unique_ptr<CProductInfoReg> Current(const std::vector<Installed>& installed) {
    auto current = std::make_unique<CReadOnlyLists>(checker_test::FixturePath(L"setup.ini"));
    current->Load();
    int n = 0;
    for (const Installed& i : installed) {
        auto record = std::make_unique<ProductRecord>();
        record->strRegName = L"Edition " + std::to_wstring(n++) + (i.serverModeValue ? L" with mode" : L"");
        record->strProductCode = record->strProductId = i.productCode;
        record->strUpgradeCode = i.upgradeCode;
        record->strUpdaterPlatform = i.platform;
        record->strUpdaterProduct = i.product;
        record->m_bUseMsiInstaller = i.msi;
        record->nCloudEnable = i.cloud;
        record->strVersion = i.version;
        current->m_vecCurrentInstallProduct.push_back(std::move(record));
    }
    return current;
}

int ServerModeByName(const ProductRecord& record) {
    return record.strRegName.find(L" with mode") != std::wstring::npos ? 1 : 0;
}

struct StatCase {
    const char* what;
    std::vector<Installed> installed;
    int status;
    std::vector<int> recordStats;
    int forceServerMode;
    int compatibleIndex;  // of the first record; -1 for none
};

TEST(InstallDecision, UpdateStatus) {
    const StatCase cases[] = {
        {"nothing installed", {}, UPDATE_NEW, {}, 0, -1},
        {"same product through Windows Installer", {{kPackageCode, kPackageUpgrade}}, UPDATE_MINOR, {2}, 0, -1},
        {"same product through InstallShield", {{kPackageCode, kPackageUpgrade, L"", L"", 0}}, UPDATE_MAJOR, {4}, 0, -1},
        {"same product, cloud consumer", {{kPackageCode, kPackageUpgrade, L"", L"", 1, 1}}, UPDATE_DIFF_PRODUCT, {1}, 0, -1},
        {"same upgrade line", {{kOtherCode, kPackageUpgrade}}, UPDATE_MAJOR, {4}, 0, -1},
        {"same ProductCode only", {{kPackageCode, kOtherUpgrade}}, UPDATE_DIFF_PRODUCT, {1}, 0, -1},
        {"listed compatible but same upgrade line", {{kConsumerCode, kPackageUpgrade, L"PELINORAX00"}}, UPDATE_MAJOR, {4}, 0, -1},
        {"compatible business edition", {{kBusinessCode, kBusinessUpgrade, L"DRVK00"}}, UPDATE_COMPATIBLE, {8}, 1, 1},
        {"compatible, other letter case", {{L"{e4b92c17-3d8f-4a61-b07e-5c2d9f1a6b83}", kBusinessUpgrade, L"drvk00"}}, UPDATE_COMPATIBLE, {8}, 1, 1},
        {"compatible entry written in lower case", {{L"{8B2F6C9D-E1A4-4D37-9C6B-2A0E8F5D1B74}", kBusinessUpgrade, L"DRVK00"}}, UPDATE_COMPATIBLE, {8}, 1, 3},
        {"business codes, other updater platform", {{kBusinessCode, kBusinessUpgrade, L"YSTR00"}}, UPDATE_DIFF_PRODUCT, {1}, 0, -1},
        {"same updater identity", {{kOtherCode, kOtherUpgrade, L"PELINORAX00", L"SVR"}}, UPDATE_MAJOR, {4}, 0, -1},
        {"same updater platform, other product", {{kOtherCode, kOtherUpgrade, L"PELINORAX00", L"VanteloPro"}}, UPDATE_DIFF_PRODUCT, {1}, 0, -1},
        {"codes differing only in case", {{L"{7c3e9b1a-d6f4-4a82-b5c8-0e2d7a9f3c61}", L"{6a3e1b70-4c2d-4e8f-9a41-d5c7e2b9f013}"}}, UPDATE_MINOR, {2}, 0, -1},
        {"compatible without forced server mode", {{L"{ABCDEF00-0000-0000-0000-000000000000}", kOtherUpgrade, L"ZZZ00"}}, UPDATE_COMPATIBLE, {8}, 0, 4},
        {"two, first of the upgrade line", {{kOtherCode, kPackageUpgrade}, {kOtherCode, kOtherUpgrade}}, UPDATE_MULTIPLE | UPDATE_MAJOR, {4, 1}, 0, -1},
        {"two, first a different product", {{kOtherCode, kOtherUpgrade}, {kPackageCode, kPackageUpgrade}}, UPDATE_MULTIPLE | UPDATE_MAJOR, {1, 2}, 0, -1},
        {"two, first the same product", {{kPackageCode, kPackageUpgrade}, {kOtherCode, kOtherUpgrade}}, UPDATE_MULTIPLE | UPDATE_MINOR, {2, 1}, 0, -1},
        {"two, first knows its server mode", {{kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"3.4.6.2", true}, {kOtherCode, kPackageUpgrade}}, UPDATE_MINOR, {2, 4}, 0, -1},
        {"two, first knows its server mode and differs", {{kOtherCode, kOtherUpgrade, L"", L"", 1, 0, L"", true}, {kOtherCode, kPackageUpgrade}}, UPDATE_DIFF_PRODUCT, {1, 4}, 0, -1},
        // In a list only later editions are looked up as compatible, and their
        // FORCESTEMODE is not applied.
        {"two, compatible first and later", {{kBusinessCode, kBusinessUpgrade, L"DRVK00"}, {kBusinessCode, kBusinessUpgrade, L"DRVK00"}}, UPDATE_MULTIPLE | UPDATE_MAJOR, {1, 8}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        const CProductInfoIni package = Package();
        auto current = Current(c.installed);
        // One more compatible entry, one that does not force server mode.
        auto extra = std::make_unique<CompatibleProduct>();
        extra->strProductId = L"{ABCDEF00-0000-0000-0000-000000000000}";
        extra->strUpgradeId = kOtherUpgrade;
        extra->strUpdaterPlatform = L"ZZZ00";
        current->m_vecCompatibles.push_back(std::move(extra));

        EXPECT_EQ(ComputeUpdateStat(*current, package, ServerModeByName), c.status);
        ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), c.recordStats.size());
        for (size_t i = 0; i < c.recordStats.size(); ++i)
            EXPECT_EQ(current->m_vecCurrentInstallProduct[i]->m_nUpdateStat, c.recordStats[i]) << i;
        EXPECT_EQ(current->m_bForceServerMode, c.forceServerMode);
        if (!c.recordStats.empty()) {
            const CompatibleProduct* expected =
                c.compatibleIndex < 0 ? nullptr : current->m_vecCompatibles[c.compatibleIndex].get();
            EXPECT_EQ(current->m_vecCurrentInstallProduct[0]->pCompatible, expected);
        }
        const auto messages = temp.LogMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], std::wstring(L"strProductCode:") + kPackageCode +
                                   L", strUpgradeCode:" + kPackageUpgrade);
        EXPECT_EQ(messages[1], L"CurrentInstallProduct size:" + std::to_wstring(c.installed.size()));
    }
}

struct VersionCase {
    const wchar_t* package;
    const wchar_t* installed;
    int minor;
    int major;
};

TEST(InstallDecision, VersionGate) {
    const VersionCase cases[] = {
        {L"3.4.6.2", L"3.4.6.2", 1, 0},
        {L"3.4.6.2", L"3.4.6.3", 0, 0},
        {L"3.4.6.2", L"3.4.6.1", 1, 1},
        {L"3.4.6.2", L"3.4.6", 1, 1},
        {L"3.4.6.2", L"", 1, 1},       // no version known
        {L"3.4.6.2", L"10.0", 0, 0},   // numbers, not text order
        {L"3.46.9.7603", L"3.46.10.0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.installed)));
        EXPECT_EQ(IsVersionAllowed(c.package, c.installed, true), c.minor);
        EXPECT_EQ(IsVersionAllowed(c.package, c.installed, false), c.major);
    }
}

TEST(InstallDecision, PackageVersionIsThisProgramsProductVersion) {
    EXPECT_EQ(GetPackageVersion(), L"3.4.6.2");
    const struct {
        std::vector<Installed> installed;
        int minor;
        int major;
    } cases[] = {
        {{{kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"3.4.6.2"}}, 1, 0},
        {{{kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"3.4.6.3"}}, 0, 0},
        {{{kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"3.4.5.9"}}, 1, 1},
        // Only the first edition counts.
        {{{kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"3.4.5.0"},
          {kPackageCode, kPackageUpgrade, L"", L"", 1, 0, L"9.0"}}, 1, 1},
        {{}, 1, 1},
    };
    for (const auto& c : cases) {
        auto current = Current(c.installed);
        EXPECT_EQ(IsPackageVersionAllowed(*current, true), c.minor);
        EXPECT_EQ(IsPackageVersionAllowed(*current, false), c.major);
    }
}

// Records what the decision asked and started.
struct Recorder {
    std::vector<std::wstring> calls;
    INT_PTR answer = 1;  // what every dialog returns
    const CProductInfoReg* flowCurrent = nullptr;

    SRunActions Actions() {
        SRunActions a;
        auto dialog = [this](const wchar_t* name) {
            return [this, name](HINSTANCE h) {
                calls.push_back(std::wstring(name) + (h == reinterpret_cast<HINSTANCE>(0x400000) ? L"" : L"?"));
                return answer;
            };
        };
        auto flow = [this](const wchar_t* name) {
            return [this, name](CProductInfoReg& current, const std::wstring& code, BOOL silent,
                                const std::wstring& extra, const std::wstring& user) {
                flowCurrent = &current;
                calls.push_back(std::wstring(name) + L"(" + code + L"," + std::to_wstring(silent) +
                                L"," + extra + L"," + user + L")");
            };
        };
        a.askMultipleProducts = dialog(L"118");
        a.askOtherProduct = dialog(L"102");
        a.tellNewerVersion = dialog(L"121");
        a.tellPackageError = dialog(L"109");
        a.runSetup = [this](const std::wstring& extra, const std::wstring& user,
                            CProductInfoReg& current, const std::wstring& code, BOOL silent,
                            int mode) {
            flowCurrent = &current;
            calls.push_back(L"RunSetup(" + extra + L"," + user + L"," + code + L"," +
                            std::to_wstring(silent) + L"," + std::to_wstring(mode) + L")");
        };
        a.doDiffProductInstall = flow(L"DoDiffProductInstall");
        a.doMinorUpgrade = flow(L"DoMinorUpgrade");
        a.doMajorUpgrade = flow(L"DoMajorUpgrade");
        a.doCompatibleUpgrade = flow(L"DoCompatibleUpgrade");
        a.hasServerModeValue = ServerModeByName;
        return a;
    }
};

struct RunCase {
    const char* what;
    std::vector<Installed> installed;
    const wchar_t* commandLine;
    INT_PTR answer;
    int status;
    std::vector<std::wstring> calls;
    int forceServerMode;
};

const std::wstring kArgs = std::wstring(L"(") + kPackageCode + L",";

TEST(InstallDecision, RunAsksAndStartsOneFlow) {
    const Installed same = {kPackageCode, kPackageUpgrade};
    Installed sameNewer = same;
    sameNewer.version = L"3.4.6.3";
    const Installed line = {kOtherCode, kPackageUpgrade};
    Installed lineOlder = line;
    lineOlder.version = L"3.4.6.1";
    Installed lineWithMode = lineOlder;
    lineWithMode.serverModeValue = true;
    const Installed other = {kOtherCode, kOtherUpgrade};
    const Installed business = {kBusinessCode, kBusinessUpgrade, L"DRVK00"};

    const RunCase cases[] = {
        {"new install", {}, L"/O /I \"a\" /G 5", 1, 0,
         {L"RunSetup(CA_ONEUSERMODE=1,\"a\",infra_gen=5," + std::wstring(kPackageCode) + L",0,0)"}, 0},
        {"new install, silent", {}, L"/S", 1, 0, {L"RunSetup(,," + std::wstring(kPackageCode) + L",1,0)"}, 0},
        {"other product, Continue", {other}, L"/I u", 1, 1, {L"102", L"DoDiffProductInstall" + kArgs + L"0,,u)"}, 0},
        {"other product, Cancel", {other}, L"", 2, 1, {L"102"}, 0},
        {"other product, closed", {other}, L"", 0, 1, {L"102"}, 0},
        {"other product, silent", {other}, L"/S /O", 2, 1, {L"DoDiffProductInstall" + kArgs + L"1,CA_ONEUSERMODE=1,)"}, 0},
        {"minor, same version", {same}, L"", 1, 2, {L"DoMinorUpgrade" + kArgs + L"0,,)"}, 0},
        {"minor, newer installed", {sameNewer}, L"", 1, 2, {L"121"}, 0},
        {"minor, newer installed, silent", {sameNewer}, L"/S", 1, 2, {L"121"}, 0},
        {"major, same version", {line}, L"/S", 1, 4, {L"121"}, 0},
        {"major, older installed", {lineOlder}, L"/S", 1, 4, {L"DoMajorUpgrade" + kArgs + L"1,,)"}, 0},
        {"compatible", {business}, L"", 1, 8, {L"DoCompatibleUpgrade" + kArgs + L"0,,)"}, 1},
        {"several, OK", {lineOlder, other}, L"", 1, 0x84, {L"118", L"DoMajorUpgrade" + kArgs + L"0,,)"}, 1},
        // The version test after confirmation is made against the first edition.
        {"several, OK, first same version", {line, lineOlder}, L"", 1, 0x84, {L"118", L"121"}, 1},
        {"several, Cancel", {lineOlder, other}, L"", 2, 0x84, {L"118"}, 0},
        {"several, closed", {lineOlder, other}, L"", 0, 0x84, {L"118"}, 0},
        {"several, silent", {lineOlder, other}, L"/S", 0, 0x84, {L"DoMajorUpgrade" + kArgs + L"1,,)"}, 1},
        {"several, first with server mode", {lineWithMode, other}, L"", 1, 4, {L"DoMajorUpgrade" + kArgs + L"0,,)"}, 0},
        {"several, first other product with server mode", {{kOtherCode, kOtherUpgrade, L"", L"", 1, 0, L"", true}, line}, L"", 2, 1, {L"102"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateTemp temp;
        Recorder recorder;
        recorder.answer = c.answer;
        CRunContext context;
        context.m_hInstance = reinterpret_cast<HINSTANCE>(0x400000);
        context.m_actions = recorder.Actions();
        context.ParseCommandLine(c.commandLine);
        context.m_pInstallProductInfo = std::make_unique<CProductInfoIni>(Package());
        context.m_pCurrentProductInfo = Current(c.installed);
        context.Run();

        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(context.m_pCurrentProductInfo->m_bForceServerMode, c.forceServerMode);
        if (recorder.flowCurrent) {
            EXPECT_EQ(recorder.flowCurrent, context.m_pCurrentProductInfo.get());
        }
        const auto messages = temp.LogMessages();
        EXPECT_TRUE(checker_test::Contains(messages, L"install product code:" + std::wstring(kPackageCode) +
                                                         L", upgrade code:" + kPackageUpgrade));
        EXPECT_TRUE(checker_test::Contains(messages, L"update status:" + std::to_wstring(c.status)));
        EXPECT_EQ(checker_test::Contains(messages, L"DoNewInstall"), c.status == 0);
    }
}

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

} // namespace
