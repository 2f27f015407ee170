// /Plan over real installs: the plan is read from the file the checker writes, the
// machine is compared before and after it, and the run that follows is held to it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cwchar>
#include <set>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "handles.h"
#include "impersonate_user.h"
#include "installed_products.h"
#include "plan_check.h"
#include "product_codes.h"
#include "text.h"

namespace {

using namespace checker_test;
using nlohmann::json;

// The steps of a silent major upgrade over the one edition "Vantelo Remote Server":
// its settings kept aside, the edition removed silently and its settings put back,
// the removal checked before the install, then the updater's preferences.
constexpr char kMajorSteps[] = R"([
    {"step": "log", "line": "DoMajorUpgrade"},
    {"step": "backup", "product": 0, "key": "Vantelo Remote Server", "compatibleEntry": false},
    {"step": "remove", "product": 0, "key": "Vantelo Remote Server", "silent": true},
    {"step": "restore", "product": 0, "key": "Vantelo Remote Server", "compatibleEntry": false},
    {"step": "checkRemovals", "expected": 1,
     "line": "DoMajorUpgrade uninstall failed, one product uninstall failed.",
     "failed": {"exitCode": 1603, "outcome": "an installed edition could not be removed, nothing was installed"}},
    {"step": "install", "mode": "upgrade", "silent": true},
    {"step": "putBackUpdaterSettings", "product": 0, "key": "Vantelo Remote Server"}])";

class Plan : public testing::Test {
protected:
    void SetUp() override { RemoveStandIns(); }
    void TearDown() override { RemoveStandIns(); }

    json RunPlan(const CWorkFolder& folder, const std::wstring& options, DWORD expectedExitCode) {
        return m_check.RunPlan(folder, options, expectedExitCode);
    }

    CRegSandbox m_sandbox = MakeProductSandbox({kPackageCode, kStreamer33Code, kBusinessCode, kOtherCode});
    CPrivateTemp m_temp;
    CPlanCheck m_check{m_temp};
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
    EXPECT_EQ(plan.value("steps", json()), json::parse(R"([
        {"step": "log", "line": "DoNewInstall"},
        {"step": "install", "mode": "new", "silent": true}])"));
    EXPECT_FALSE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
    m_check.RunAsPlanned(folder, L"/S", plan);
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
    // The run's steps in order, each edition named by its place in products[].
    EXPECT_EQ(plan.value("steps", json()), json::parse(kMajorSteps));
    m_check.RunAsPlanned(folder, L"/S", plan);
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
    m_check.RunAsPlanned(folder, L"/S", plan);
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
    ASSERT_GE(plan.value("steps", json::array()).size(), 2u);
    EXPECT_EQ(plan["steps"][0], json::parse(R"({"step": "ask", "dialog": 118, "question": true,
        "notConfirmed": {"exitCode": 1602, "outcome": "the removal was not confirmed"}})"));
    EXPECT_EQ(plan["steps"][1], json::parse(R"({"step": "forceServerMode"})"));
    EXPECT_EQ(plan["dialogs"][0]["unattendedAnswer"], 2);
    EXPECT_NE(plan["install"]["command"].get<std::string>().find("CA_SERVERMODE=1"), std::string::npos);

    // The run asks, is confirmed, and does what the plan said.
    m_check.RunAnsweringAsPlanned(folder, L"", IDOK, plan);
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
    EXPECT_EQ(plan.value("steps", json()), json::parse(R"([
        {"step": "ask", "dialog": 121, "question": false},
        {"step": "end", "exitCode": 1638, "outcome": "a newer version is installed"}])"));

    // The run shows the notice, which is closed, and ends as planned.
    m_check.RunAnsweringAsPlanned(folder, L"/S", IDCANCEL, plan);
    EXPECT_TRUE(MachineKey(kUninstallKey + L"\\" + kStreamer33Code));
}

std::wstring LegacyUninstaller() {
    return L"\"" + StandInProduct(L"legacy_uninstaller.exe") + L"\" -p" + kStreamer33Code;
}

// An InstallShield edition of the earlier line, with its own uninstaller.
void InstallShieldEdition() {
    WriteProductKey(kServerKey, kStreamer33Code, kPackageUpgrade, L"3.3.0.0");
    const std::wstring entry = L"InstallShield_" + std::wstring(kStreamer33Code);
    WriteUninstallEntry(entry, LegacyUninstaller());
    SetString(kUninstallKey + L"\\" + entry, L"ProductKey", kServerKey);
}

// One way an installed edition is dealt with in a silent run, planned and then run:
// the plan's flow, removal, install and code are what the run does.
struct RouteCase {
    const char* what;
    void (*setUp)();
    DWORD exitCode;
    int updateStatus;
    const char* flow;
    const char* installMode;  // null: nothing installed
    // The one edition's removal in the plan, and the folder the run works in.
    void (*expectRemoval)(const json& removal, const std::wstring& folder);
    const char* steps = nullptr;  // the plan's steps as JSON text; null: not looked at
};

class PlanRoute : public Plan {
protected:
    void PlanAndRun(const RouteCase& c) {
        SCOPED_TRACE(c.what);
        RemoveStandIns();
        m_sandbox.Clear();
        c.setUp();
        CWorkFolder folder(L"streamer-3.4.6.msi");
        const json plan = RunPlan(folder, L"/S", c.exitCode);
        EXPECT_EQ(plan["updateStatus"], c.updateStatus);
        EXPECT_EQ(plan["flow"], c.flow);
        ASSERT_EQ(plan["products"].size(), 1u);
        c.expectRemoval(plan["products"][0]["uninstall"], folder.Path());
        if (c.installMode) EXPECT_EQ(plan["install"]["mode"], c.installMode);
        else EXPECT_TRUE(plan["install"].is_null());
        if (c.steps) EXPECT_EQ(plan.value("steps", json()), json::parse(c.steps));
        m_check.RunAsPlanned(folder, L"/S", plan);
    }
};

TEST_F(PlanRoute, EachRouteIsPlannedAsTheRunTakesIt) {
    const RouteCase cases[] = {
        // The same product, a newer version: reinstalled in place.
        {.what = "minor upgrade",
         .setUp = [] { ASSERT_TRUE(InstallStandIn(L"streamer-3.4.5.msi", L"CA_SERVERMODE=2")); },
         .exitCode = ERROR_SUCCESS, .updateStatus = 2, .flow = "minor", .installMode = "minor",
         .expectRemoval = [](const json& removal, const std::wstring&) {
             EXPECT_EQ(removal["route"], "upgradedInPlace");
         },
         .steps = R"([
             {"step": "log", "line": "DoMinorUpgrade"},
             {"step": "keepInPlace", "product": 0, "key": "Vantelo Remote Server"},
             {"step": "checkRemovals", "expected": 1,
              "line": "DoMinorUpgrade uninstall failed, one product uninstall failed.",
              "failed": {"exitCode": 1603,
                         "outcome": "an installed edition could not be removed, nothing was installed"}},
             {"step": "install", "mode": "minor", "silent": true}])"},
        // An InstallShield edition with a console user's token: removed by force.
        // Its entry names no product folder and no installer record exists, so the
        // removal stops at its first step and nothing is installed.
        {.what = "forced, facts missing", .setUp = InstallShieldEdition,
         .exitCode = ERROR_INSTALL_FAILURE, .updateStatus = 4, .flow = "major", .installMode = nullptr,
         .expectRemoval = [](const json& removal, const std::wstring&) {
             EXPECT_EQ(removal["route"], "forced");
             EXPECT_EQ(removal["productKind"], "legacy");
             EXPECT_FALSE(removal.contains("command"));
             ASSERT_EQ(removal["steps"].size(), 1u);
             EXPECT_EQ(removal["steps"][0]["step"], "SetProductInfo");
             EXPECT_EQ(removal["stopsAt"], "SetProductInfo");
         },
         // The steps are the major flow's: the removal check ends the run before the install.
         .steps = kMajorSteps},
    };
    for (const RouteCase& c : cases) PlanAndRun(c);
}

// Registered with Wine told not to load wtsapi32 (tests/checker/CMakeLists.txt),
// so no console user's token can be had, as for a checker that is not the local
// system account: the InstallShield edition goes through its own uninstaller,
// answered by the response file.
using PlanWithoutConsoleToken = PlanRoute;

TEST_F(PlanWithoutConsoleToken, ResponseFileRouteIsPlannedAsTheRunTakesIt) {
    ASSERT_FALSE(HasConsoleUserToken()) << "run with WINEDLLOVERRIDES=wtsapi32= as ctest does";
    PlanAndRun({.what = "response file", .setUp = InstallShieldEdition, .exitCode = ERROR_SUCCESS,
                .updateStatus = 4, .flow = "major", .installMode = "upgrade",
                .expectRemoval = [](const json& removal, const std::wstring& folder) {
                    EXPECT_EQ(removal["route"], "responseFile");
                    EXPECT_EQ(removal["command"],
                              Utf8(LegacyUninstaller() + L" -s -f1\"" + folder + L"\\uninst.iss\""));
                }});
    EXPECT_FALSE(MachineKey(kUninstallKey + L"\\InstallShield_" + kStreamer33Code));
    EXPECT_TRUE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
}

// A user who holds the plan's name and makes first, a little ahead of the clock,
// every name that the checker's process id and the tick count give, does not keep
// the plan from being written: it goes to a name nobody could foresee, which the
// run reports, and the run ends with its plan's code.
TEST_F(Plan, APlanNameTakenFirstGivesWayToAnUnforeseenName) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    DeleteFileW(m_temp.LogPath().c_str());
    const zivo::CHandle held(CreateFileW(m_check.PlanPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(held);
    zivo_test::CChildProcess child;
    ASSERT_TRUE(child.Start(L"\"" + folder.File(L"Vetrago.exe") + L"\" /S /Plan", folder.Path()));
    constexpr ULONGLONG kAheadMs = 300;
    std::set<std::wstring> foreseen;
    ULONGLONG next = GetTickCount64();
    DWORD exitCode = 0xFFFFFFFF;
    const ULONGLONG deadline = GetTickCount64() + zivo_test::Scaled(90000);
    bool ended = false;
    while (!(ended = child.Wait(0, &exitCode)) && GetTickCount64() < deadline) {
        for (const ULONGLONG until = GetTickCount64() + kAheadMs; next <= until; ++next) {
            wchar_t name[64] = {};
            swprintf(name, 63, L"Vetra.plan.%lu-%llx.json", static_cast<unsigned long>(child.Id()), next);
            const zivo::CHandle taken(CreateFileW((m_temp.Path() + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_NEW, 0, nullptr));
            if (taken) foreseen.insert(name);
        }
        Sleep(10);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_FALSE(foreseen.empty());

    const auto log = m_temp.LogMessages();
    const auto written = LinesAfter(log, L"Plan written:");
    ASSERT_EQ(written.size(), 1u) << "lines: " << testing::PrintToString(LinesAfter(log, L"Plan not written:"));
    const std::wstring path = zivo::WideFromBytes(CP_UTF8, written[0]);
    const std::wstring prefix = m_temp.Path() + L"\\Vetra.plan.";
    ASSERT_EQ(path.substr(0, prefix.size()), prefix);
    EXPECT_EQ(foreseen.count(path.substr(m_temp.Path().size() + 1)), 0u);
    const json plan = json::parse(zivo_test::ReadFileBytes(path), nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(plan.is_discarded());
    EXPECT_EQ(plan["exitCode"], 0);
    EXPECT_EQ(log.back(), L"Run result: 0 (plan: install)");
}

// The deployment value is reported as handed over or not, never as text.
TEST_F(Plan, HoldsNoSecret) {
    const std::string envelope = "U2FsdGVkX1+PlanMustNotShowThisEnvelope0123456789=";
    CWorkFolder folder(L"streamer-3.4.6.msi",
                       ShippedIniWith({{.from = "[REGISTRY]\r\n", .to = "[REGISTRY]\r\nDCodeHash=@SO:" + envelope + "\r\n"}}));
    const json plan = RunPlan(folder, L"/S", ERROR_SUCCESS);
    EXPECT_TRUE(plan["deploymentValueHandedOver"]);
    EXPECT_EQ(m_check.PlanText().find("U2FsdGVk"), std::string::npos);
    EXPECT_EQ(m_check.PlanText().find("PlanMustNotShow"), std::string::npos);
    EXPECT_EQ(m_check.PlanText().find("DCodeHash"), std::string::npos);
}

// The package as a management tool runs it: its plan switch, in any spelling and
// with the silent one, reaches the checker; a package named with a deployment code
// stores nothing, and the plan shows what a run would write, the code itself only
// by its length.
TEST_F(Plan, ThePackageHandsThePlanOnAndStoresNoDeploymentCode) {
    struct Case {
        const wchar_t* name;
        const wchar_t* switches;
        bool silent;
        const char* region;  // nullptr: no deployment code in the name
        int codeChars;
    };
    const Case cases[] = {
        {L"VanteloSetup.exe", L"/PLAN", false, nullptr, 0},
        {L"VanteloSetup.exe", L"-Plan", false, nullptr, 0},
        {L"VanteloSetup-VZ7K2M9Q4T1Ceu.exe", L"/S /Plan", true, "EU", 14},
        {L"VanteloSetup-VZ7K2M9Q4T1C.exe", L"-quiet -plan", true, "", 12},
    };
    CWorkFolder folder(L"streamer-3.4.6.msi");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.switches)));
        const std::wstring package = folder.BuildPackage(c.name);
        ASSERT_FALSE(package.empty());
        DeleteFileW(m_check.PlanPath().c_str());
        DeleteFileW(m_temp.LogPath().c_str());
        const std::wstring launcherLog = m_temp.Path() + L"\\unpack.log";
        DeleteFileW(launcherLog.c_str());
        const auto result = zivo_test::RunAndWait(L"\"" + package + L"\" " + c.switches, folder.Path(), 120000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, static_cast<DWORD>(ERROR_SUCCESS));
        const auto log = m_temp.LogMessages();
        EXPECT_TRUE(Contains(log, L"Plan written:" + m_check.PlanPath()));
        EXPECT_EQ(log.back(), L"Run result: 0 (plan: install)");
        EXPECT_FALSE(MachineKey(kUninstallKey + L"\\" + kPackageCode));
        EXPECT_FALSE(MachineKey(kServerKey)) << "a plan stored the deployment code";
        const std::string text = zivo_test::ReadFileBytes(m_check.PlanPath());
        const json plan = json::parse(text, nullptr, /*allow_exceptions=*/false);
        ASSERT_FALSE(plan.is_discarded()) << text;
        EXPECT_EQ(plan["silent"], c.silent);
        EXPECT_EQ(text.find("VZ7K2M9Q4T1C"), std::string::npos);
        const std::wstring launcherText = zivo_test::ReadUtf16File(launcherLog);
        EXPECT_EQ(launcherText.find(L"VZ7K2M9Q4T1C", launcherText.find(L"Plan:")), std::wstring::npos);
        if (c.region == nullptr) {
            EXPECT_TRUE(plan["deploymentCode"].is_null());
            continue;
        }
        const std::string dcode = "(" + std::to_string(c.codeChars) + " characters from the package name, not shown)";
        json values = {{"Confirm_d", 1}, {"CTVSMode", 1}, {"DCode", dcode}, {"CTVSLogin", 0}};
        if (*c.region) values["CloudRegion"] = c.region;
        EXPECT_EQ(plan["deploymentCode"]["values"], values);
        EXPECT_EQ(plan["deploymentCode"]["key"], "HKLM\\Software\\Vantelo Inc.\\Vantelo Remote Server");
        EXPECT_NE(launcherText.find(L"Plan: the deployment code is not stored; a run would write HKLM\\Software\\"
                                    L"Vantelo Inc.\\Vantelo Remote Server:"),
                  std::wstring::npos);
    }
}

} // namespace
