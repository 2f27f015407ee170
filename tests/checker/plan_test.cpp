// /Plan over real installs: the plan is read from the file the checker writes, the
// machine is compared before and after it, and the run that follows is held to it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "installed_products.h"
#include "machine_snapshot.h"
#include "product_codes.h"
#include "text.h"

namespace {

using namespace checker_test;
using nlohmann::json;

const wchar_t kCaption[] = L"Vantelo Zivozaro";

std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

// The text after prefix of each log line that starts with it, in order.
std::vector<std::string> LinesAfter(const std::vector<std::wstring>& log, const std::wstring& prefix) {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(Utf8(line.substr(prefix.size())));
    return out;
}

bool AnyLineStarts(const std::vector<std::wstring>& log, const std::wstring& prefix) {
    return !LinesAfter(log, prefix).empty();
}

class Plan : public testing::Test {
protected:
    void SetUp() override { RemoveStandIns(); }
    void TearDown() override { RemoveStandIns(); }

    std::wstring PlanPath() const { return m_temp.Path() + L"\\Vetra.plan.json"; }

    // The checker with /Plan in front of the options: nothing but the check log
    // and the plan may change, and the check log names the plan.
    json RunPlan(const CWorkFolder& folder, const std::wstring& options, DWORD expectedExitCode) {
        DeleteFileW(m_temp.LogPath().c_str());
        DeleteFileW(PlanPath().c_str());
        const std::set<std::wstring> planOutputs = {L"Vetra.log", L"Vetra.plan.json"};
        const auto registryBefore = ReadSoftwareRegistry();
        const auto filesBefore = ReadFileTrees({m_temp.Path(), folder.Path()}, planOutputs);
        EXPECT_TRUE(folder.RunChecker(L"/Plan " + options, expectedExitCode));
        EXPECT_EQ(Differences(registryBefore, ReadSoftwareRegistry()), std::vector<std::wstring>());
        EXPECT_EQ(Differences(filesBefore, ReadFileTrees({m_temp.Path(), folder.Path()}, planOutputs)),
                  std::vector<std::wstring>());

        const auto log = m_temp.LogMessages();
        EXPECT_TRUE(Contains(log, L"Plan written:" + PlanPath()));
        EXPECT_FALSE(AnyLineStarts(log, L"RunSetup start"));
        EXPECT_FALSE(AnyLineStarts(log, L"RunUninstall start"));
        EXPECT_FALSE(AnyLineStarts(log, L"ForceUninstall"));
        m_planText = zivo_test::ReadFileBytes(PlanPath());
        const json plan = json::parse(m_planText, nullptr, /*allow_exceptions=*/false);
        EXPECT_FALSE(plan.is_discarded()) << m_planText;
        EXPECT_EQ(plan.value("exitCode", 0xFFFFFFFFu), expectedExitCode);
        return plan;
    }

    // The real run with the same options: its decision, command lines and exit
    // code are the plan's.
    void RunAsPlanned(const CWorkFolder& folder, const std::wstring& options, const json& plan) {
        DeleteFileW(m_temp.LogPath().c_str());
        ASSERT_TRUE(folder.RunChecker(options, plan["exitCode"].get<DWORD>()));
        ExpectLogFollowsPlan(plan);
    }
    // The same for a run that shows a dialog, answered with the button of that id.
    void RunAnsweringAsPlanned(const CWorkFolder& folder, const std::wstring& options, int buttonId,
                               const json& plan) {
        DeleteFileW(m_temp.LogPath().c_str());
        zivo_test::CChildProcess child;
        ASSERT_TRUE(child.Start(L"\"" + folder.File(L"Vetrago.exe") + L"\" " + options, folder.Path()));
        HWND dialog = zivo_test::WaitForDialog(kCaption, child.Id());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(zivo_test::ClickButton(dialog, buttonId));
        DWORD exitCode = 0xFFFFFFFF;
        ASSERT_TRUE(child.Wait(90000, &exitCode));
        EXPECT_EQ(exitCode, plan["exitCode"].get<DWORD>());
        ExpectLogFollowsPlan(plan);
    }
    void ExpectLogFollowsPlan(const json& plan) const {
        const auto log = m_temp.LogMessages();
        EXPECT_TRUE(Contains(log, L"update status:" + std::to_wstring(plan["updateStatus"].get<int>())));
        std::vector<std::string> planned;
        for (const auto& product : plan["products"]) {
            const auto& removal = product["uninstall"];
            if (removal.is_object() && removal.contains("command")) planned.push_back(removal["command"]);
        }
        EXPECT_EQ(LinesAfter(log, L"RunUnInstall command:"), planned);
        std::vector<std::string> install;
        if (plan["install"].is_object()) install.push_back(plan["install"]["command"]);
        EXPECT_EQ(LinesAfter(log, L"RunSetup command:"), install);
    }

    CRegSandbox m_sandbox = MakeProductSandbox({kPackageCode, kStreamer33Code, kBusinessCode, kOtherCode});
    CPrivateTemp m_temp;
    std::string m_planText;
};

TEST_F(Plan, NewInstall) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    const json plan = RunPlan(folder, L"/S", ERROR_SUCCESS);
    EXPECT_EQ(plan["flow"], "new");
    EXPECT_EQ(plan["updateStatus"], 0);
    EXPECT_TRUE(plan["products"].empty());
    EXPECT_EQ(plan["package"]["productCode"], Utf8(kPackageCode));
    EXPECT_EQ(plan["install"]["mode"], "new");
    EXPECT_FALSE(plan["deploymentValueHandedOver"]);
    EXPECT_FALSE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
    RunAsPlanned(folder, L"/S", plan);
    EXPECT_TRUE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
}

TEST_F(Plan, MajorUpgradeCarriesSettingsOfBothHives) {
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi", L"CA_SERVERMODE=2"));
    SetString(kServerKey, L"Kept", L"machine");
    SetUserString(kServerKey, L"Kept", L"user");
    CWorkFolder folder(L"streamer-3.4.6.msi");
    // The letter case of the option does not matter, nor its place.
    const json plan = RunPlan(folder, L"/s /pLaN", ERROR_SUCCESS);
    EXPECT_EQ(plan["flow"], "major");
    EXPECT_EQ(plan["updateStatus"], 4);
    ASSERT_EQ(plan["products"].size(), 1u);
    const auto& product = plan["products"][0];
    EXPECT_EQ(product["productCode"], Utf8(kStreamer33Code));
    EXPECT_EQ(product["key"], "Vantelo Remote Server");
    EXPECT_EQ(product["uninstall"]["route"], "windowsInstaller");
    std::set<std::string> carried;
    for (const auto& carry : plan["settingsCarried"])
        carried.insert(carry["hive"].get<std::string>() + ":" + carry["key"].get<std::string>() + "->" +
                       carry["keptAt"].get<std::string>());
    const std::string key = Utf8(kServerKey);
    EXPECT_EQ(carried, (std::set<std::string>{"HKLM:" + key + "->" + key + "_bak", "HKCU:" + key + "->" + key + "_bak"}));
    EXPECT_EQ(plan["install"]["mode"], "upgrade");
    EXPECT_NE(plan["install"]["command"].get<std::string>().find("CA_SERVERMODE=2"), std::string::npos);
    RunAsPlanned(folder, L"/S", plan);
    EXPECT_EQ(UserString(kServerKey, L"Kept"), L"user");
}

TEST_F(Plan, CompatibleUpgrade) {
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    SetString(kBusinessKey, L"Kept", L"biz");
    // The business settings named back to the streamer's key.
    CWorkFolder folder(L"streamer-3.4.6.msi",
                       ShippedIniWith({{.from = "REGBACKTO=Vantelo Remote Server for Business",
                                        .to = "REGBACKTO=Vantelo Remote Server"}}));
    const json plan = RunPlan(folder, L"/S", ERROR_SUCCESS);
    EXPECT_EQ(plan["flow"], "compatible");
    EXPECT_EQ(plan["updateStatus"], 8);
    ASSERT_EQ(plan["products"].size(), 1u);
    EXPECT_EQ(plan["products"][0]["productCode"], Utf8(kBusinessCode));
    ASSERT_FALSE(plan["settingsCarried"].empty());
    EXPECT_EQ(plan["settingsCarried"][0]["keptAt"], Utf8(kServerKey));
    RunAsPlanned(folder, L"/S", plan);
}

// Interactive, under the display: the question a run would ask is in the plan,
// never on the screen.
TEST_F(Plan, SeveralProductsNeedTheQuestionThatThePlanOnlyNotes) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi"));
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Vantelo Inc.\\Vantelo Remote Server",
                       L"TvServerMode");
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    CWorkFolder folder(L"streamer-3.4.6.msi");
    const json plan = RunPlan(folder, L"", ERROR_SUCCESS);
    EXPECT_EQ(plan["updateStatus"], 132);
    EXPECT_EQ(plan["flow"], "major");
    EXPECT_EQ(plan["products"].size(), 2u);
    ASSERT_EQ(plan["dialogs"].size(), 1u);
    EXPECT_EQ(plan["dialogs"][0]["id"], 118);
    EXPECT_EQ(plan["dialogs"][0]["unattendedAnswer"], 2);
    EXPECT_NE(plan["install"]["command"].get<std::string>().find("CA_SERVERMODE=1"), std::string::npos);

    // The run asks, is confirmed, and does what the plan said.
    RunAnsweringAsPlanned(folder, L"", IDOK, plan);
    EXPECT_EQ(plan["products"][0]["uninstall"]["route"], "windowsInstaller");
    EXPECT_EQ(plan["products"][1]["uninstall"]["route"], "windowsInstaller");
}

TEST_F(Plan, TheVersionGateEndsThePlanAsItEndsTheRun) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi"));
    SetString(kServerKey, L"Version", L"3.5.0.0");  // newer than the package
    CWorkFolder folder(L"streamer-3.4.6.msi");
    const json plan = RunPlan(folder, L"/S", ERROR_PRODUCT_VERSION);
    EXPECT_EQ(plan["updateStatus"], 4);
    EXPECT_TRUE(plan["install"].is_null());
    ASSERT_EQ(plan["dialogs"].size(), 1u);
    EXPECT_EQ(plan["dialogs"][0]["id"], 121);
    EXPECT_TRUE(plan["dialogs"][0]["shown"]);
    EXPECT_TRUE(plan["dialogs"][0]["timeLimitSeconds"].is_number());
    EXPECT_EQ(plan["dialogs"][0]["planGoesOnWith"], 2);

    // The run shows the notice, which is closed, and ends as planned.
    RunAnsweringAsPlanned(folder, L"/S", IDCANCEL, plan);
    EXPECT_TRUE(MachineKey(kUninstallKey + L"\\" + kStreamer33Code));
}

// An InstallShield edition in a silent run is removed by force: the plan names the
// kind and the steps, and takes none of them.
TEST_F(Plan, LegacyEditionNeedsForcedRemoval) {
    WriteProductKey(kServerKey, kStreamer33Code, kPackageUpgrade, L"3.3.0.0");
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kStreamer33Code), L"C:\\Legacy\\setup.exe -runfromtemp");
    CWorkFolder folder(L"streamer-3.4.6.msi");
    const json plan = RunPlan(folder, L"/S", ERROR_SUCCESS);
    EXPECT_EQ(plan["flow"], "major");
    ASSERT_EQ(plan["products"].size(), 1u);
    const auto& removal = plan["products"][0]["uninstall"];
    EXPECT_EQ(removal["route"], "forced");
    EXPECT_EQ(removal["productKind"], "legacy");
    EXPECT_FALSE(removal["steps"].empty());
    EXPECT_FALSE(removal.contains("command"));
    EXPECT_TRUE(plan["install"]["serviceSetUpAfter"]);
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"Force uninstall ST2"));
}

// The deployment value is reported as handed over or not, never as text.
TEST_F(Plan, HoldsNoSecret) {
    const std::string envelope = "U2FsdGVkX1+PlanMustNotShowThisEnvelope0123456789=";
    CWorkFolder folder(L"streamer-3.4.6.msi",
                       ShippedIniWith({{.from = "[REGISTRY]\r\n", .to = "[REGISTRY]\r\nDCodeHash=@SO:" + envelope + "\r\n"}}));
    const json plan = RunPlan(folder, L"/S", ERROR_SUCCESS);
    EXPECT_TRUE(plan["deploymentValueHandedOver"]);
    EXPECT_EQ(m_planText.find("U2FsdGVk"), std::string::npos);
    EXPECT_EQ(m_planText.find("PlanMustNotShow"), std::string::npos);
    EXPECT_EQ(m_planText.find("DCodeHash"), std::string::npos);
}

// The package as a management tool runs it: a single /Plan reaches the checker.
TEST_F(Plan, ThePackageHandsThePlanOn) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    const std::wstring package = folder.BuildPackage(L"VanteloSetup.exe");
    ASSERT_FALSE(package.empty());
    DeleteFileW(PlanPath().c_str());
    const auto result = zivo_test::RunAndWait(L"\"" + package + L"\" /PLAN", folder.Path(), 120000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"Plan written:" + PlanPath()));
    EXPECT_FALSE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
}

} // namespace
