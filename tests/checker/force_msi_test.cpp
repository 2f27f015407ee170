// A legacy edition really installed by msiexec, beside another product that shares
// a component and the upgrade code with it, taken away by force: its service set-up
// and removal run its own programs, and the neighbour stays registered.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "force_test_env.h"
#include "forced/force_uninstaller.h"
#include "installed_products.h"
#include "plan_check.h"
#include "product_codes.h"

namespace {

using namespace force_test;
using checker_test::Contains;

const std::wstring kLegacyCode = L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}";
const std::wstring kOtherCode = L"{A4C8E2F6-1B3D-4F57-9A0C-E6D2B8F4A019}";
// The names Windows Installer files the two products under (packed codes).
const std::wstring kLegacyPacked = L"95A3C7F12B6EA8D4C903B7E4D1F2A569";
const std::wstring kOtherPacked = L"6F2E8C4AD3B175F4A9C06E2D8B4F0A91";
const std::wstring kSharedUpgrade = L"74C2E0D518B9A3F46A2DE7C4B1F9A053";
const std::wstring kSharedComponent = L"4F1E9D3CB2A6D7C4E8509B1A3F6C2D48";
const std::wstring kName = L"Vantelo Remote Server";
// Another maker's product whose installer name is the display name the edition's
// uninstall entry gets in the tests below (force_namesake.msi).
const std::wstring kNamesakeCode = L"{C7B5A391-4E2D-4F68-8A1B-3D9E5F7C2B40}";
const std::wstring kNamesakePacked = L"193A5B7CD2E486F4A8B1D3E9F5C7B204";
const std::wstring kNamesakeName = L"Vantelo Remote";

zivo_test::RunResult Msiexec(const std::wstring& args) {
    return zivo_test::RunAndWait(L"\"" + checker_test::SystemInstaller() + L"\" " + args + L" /qn", L"", 120000);
}

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return path;
}

class ForceMsiTest : public testing::Test {
protected:
    void SetUp() override {
        Uninstall();
        for (const wchar_t* package : {L"msi/force_legacy.msi", L"msi/force_other.msi"})
            ASSERT_TRUE(checker_test::InstallStandIn(package)) << "msiexec could not install " << package;
        ASSERT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kLegacyCode,
                                 KEY_WOW64_32KEY, L"InstallLocation", m_location));
        // How the InstallShield setup of such an edition registered it.
        const std::wstring legacyUninstaller = CopyRecorder(m_tools.Path(), L"IsUninst.exe");
        checker_test::WriteUninstallEntry(L"InstallShield_" + kLegacyCode,
                                          L"\"" + legacyUninstaller + L"\" -runfromtemp -l0x0409 -removeonly");
        checker_test::CreateKey(checker_test::kPlatformsKey + L"\\PELINORAX00");
        WriteUpdater(m_tools.Path(), L"full", true);
    }

    void TearDown() override { Uninstall(); }

    void Uninstall() {
        Msiexec(L"/x " + kLegacyCode);
        Msiexec(L"/x " + kOtherCode);
        Msiexec(L"/x " + kNamesakeCode);
        checker_test::RemoveStandIns();
        if (!m_location.empty()) zivo_test::RemoveTree(m_location);
        zivo_test::RemoveTree(Folder(CSIDL_PROGRAM_FILES_COMMONX86) + L"\\Vantelo Shared");
    }

    // The namesake is installed, and its records checked, in the tests that need it.
    void InstallNamesake() {
        ASSERT_TRUE(checker_test::InstallStandIn(L"msi/force_namesake.msi")) << "msiexec could not install the namesake";
        ASSERT_TRUE(NamesakeRegistered());
    }
    static bool NamesakeRegistered() {
        return RawKeyExists(HKEY_LOCAL_MACHINE, kClassesInstaller + L"\\Products\\" + kNamesakePacked, KEY_WOW64_64KEY) &&
               RawKeyExists(HKEY_LOCAL_MACHINE, kSystemUserData + L"\\Products\\" + kNamesakePacked, KEY_WOW64_64KEY) &&
               RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kNamesakeCode, KEY_WOW64_32KEY);
    }

    CRegSandbox m_sandbox{{checker_test::kUninstallKey + L"\\InstallShield_" + kLegacyCode,
                           checker_test::kUninstallKey + L"\\" + kLegacyCode, checker_test::kServerKey,
                           checker_test::kBusinessKey, checker_test::kPlatformsKey, kUpdaterKey,
                           checker_test::kServerKey + L"_bak"}};
    checker_test::CPrivateTemp m_temp;
    zivo_test::CTempDir m_tools;
    CCallLog m_calls;
    std::wstring m_location;
};

TEST_F(ForceMsiTest, LegacyEditionGoesAndItsNeighbourStays) {
    const std::wstring server = m_location + L"Server";
    ASSERT_TRUE(Exists(server + L"\\TvService.exe"));

    // The set-up a fresh install gets runs the installed product's own programs.
    CForceUninstaller setUp;
    EXPECT_EQ(setUp.ExecuteProcess(kLegacyCode), 1);
    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>({L"TvSelfSignCertUtil.exe -g", L"TvService.exe -i",
                                                          L"TvService.exe -r"}));
    m_calls.Clear();

    const std::wstring menu = Folder(CSIDL_COMMON_PROGRAMS) + L"\\Vantelo Remote";
    const std::wstring shortcut = menu + L"\\" + kName + L".lnk";
    ASSERT_TRUE(force_test::WriteFile(shortcut));

    CForceUninstaller remover;
    remover.m_updaterCalls.strProgram = CheckerProgram();  // this test program is no checker
    ASSERT_EQ(remover.ForceUninstall(kLegacyCode, 0), 1);

    const std::vector<std::wstring> calls = {
        L"TvService.exe -x", L"TvService.exe -u", L"NKWAPI.dll ProductUnregister \"PELINORAX00\" \"SVR\"",
        L"NKWAPI.dll PlatformUnregister \"PELINORAX00\"", L"uninst.exe /S /Caller=PELINORAX00"};
    EXPECT_EQ(m_calls.Lines(), calls);  // and never the legacy uninstaller
    EXPECT_EQ(remover.m_strProductSID, kLegacyPacked);

    // The edition's records are gone, the neighbour's intact.
    const std::wstring classes = kClassesInstaller;
    for (const auto& key : {classes + L"\\Products\\", classes + L"\\Features\\", kSystemUserData + L"\\Products\\"}) {
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kLegacyPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kOtherPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
    }
    for (const auto& key : {classes + L"\\UpgradeCodes\\" + kSharedUpgrade, kInstaller + L"\\UpgradeCodes\\" + kSharedUpgrade,
                            kSystemUserData + L"\\Components\\" + kSharedComponent}) {
        EXPECT_FALSE(HasValue(key, kLegacyPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
        EXPECT_TRUE(HasValue(key, kOtherPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
    }
    for (const auto& entry : {kLegacyCode, L"InstallShield_" + kLegacyCode})
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + entry, KEY_WOW64_32KEY));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kOtherCode, KEY_WOW64_32KEY));

    // Its program folder and shortcut are gone, its settings and the shared file stay.
    EXPECT_FALSE(Exists(server));
    EXPECT_FALSE(Exists(shortcut));
    EXPECT_FALSE(Exists(menu));
    std::wstring setting;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY, L"ServerName", setting));
    EXPECT_EQ(setting, L"legacy-box");
    const std::wstring shared = Folder(CSIDL_PROGRAM_FILES_COMMONX86) + L"\\Vantelo Shared\\vtshared.txt";
    EXPECT_TRUE(Exists(shared));

    // Windows Installer still knows the neighbour as a whole: its own uninstall
    // takes it away, the shared file with it, now that nothing else holds it.
    const auto run = Msiexec(L"/x " + kOtherCode);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kOtherCode, KEY_WOW64_32KEY));
    EXPECT_FALSE(Exists(shared));
    // The removed edition is unknown to Windows Installer.
    EXPECT_EQ(Msiexec(L"/x " + kLegacyCode).exitCode, 1605u);
}

// A silent package run by the local system account with a user at the console
// meets the legacy edition: it is removed by force (never by its own uninstaller),
// the package is installed and its service set up.
TEST_F(ForceMsiTest, SilentPackageRunOverLegacyEdition) {
    // The edition's own InstallShield uninstaller, which must not run.
    checker_test::WriteUninstallEntry(L"InstallShield_" + kLegacyCode,
                                      L"\"" + zivo_test::BuildPath(L"tests/products/legacy_uninstaller.exe") +
                                          L"\" -p" + kLegacyCode);
    const std::wstring desktop = Folder(CSIDL_DESKTOPDIRECTORY);
    const DWORD attributes = GetFileAttributesW(desktop.c_str());
    ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        << "the desktop folder is a link; the ctest fixture wine_plain_desktop turns it into a folder";
    const std::wstring menu = Folder(CSIDL_COMMON_PROGRAMS) + L"\\Vantelo Remote";
    const std::vector<std::wstring> gone = {menu + L"\\" + kName + L".lnk",
                                            Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + kName + L".lnk",
                                            desktop + L"\\Vantelo Slate.lnk", desktop + L"\\Vantelo Podium.lnk"};
    const std::wstring ownDesktopShortcut = desktop + L"\\" + kName + L".lnk";
    for (const auto& file : gone) ASSERT_TRUE(force_test::WriteFile(file));
    ASSERT_TRUE(force_test::WriteFile(ownDesktopShortcut));

    const checker_test::CWorkFolder work(L"streamer-3.4.6.msi");
    // The plan first: the removal's steps and service commands, nothing run.
    checker_test::CPlanCheck check(m_temp);
    const auto plan = check.RunPlan(work, L"/S", ERROR_SUCCESS);
    EXPECT_EQ(plan["flow"], "major");
    ASSERT_EQ(plan["products"].size(), 1u);
    const auto& removal = plan["products"][0]["uninstall"];
    EXPECT_EQ(removal["route"], "forced");
    EXPECT_EQ(removal["productKind"], "legacy");
    EXPECT_FALSE(removal.contains("command"));
    EXPECT_FALSE(removal.contains("stopsAt"));
    std::vector<std::string> steps;
    for (const auto& step : removal["steps"]) steps.push_back(step["step"]);
    EXPECT_EQ(steps, (std::vector<std::string>{"SetProductInfo", "TerminateProcess", "Uninstall NKW", "RemoveRegistry",
                                               "RemoveProgramFiles", "RemoveShortcut"}));
    const std::string service = checker_test::Utf8(L"\"" + m_location + L"Server\\TvService.exe\"");
    EXPECT_EQ(removal["steps"][1]["commands"], nlohmann::json({service + " -x", service + " -u"}));
    EXPECT_TRUE(plan["install"]["serviceSetUpAfter"]);
    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>());
    // The run does what the plan said.
    check.RunAsPlanned(work, L"/S", plan, 180000);

    const std::vector<std::wstring> calls = {
        L"TvService.exe -x", L"TvService.exe -u", L"NKWAPI.dll ProductUnregister \"PELINORAX00\" \"SVR\"",
        L"NKWAPI.dll PlatformUnregister \"PELINORAX00\"", L"uninst.exe /S /Caller=PELINORAX00",
        L"TvSelfSignCertUtil.exe -g", L"TvService.exe -i", L"TvService.exe -r"};
    EXPECT_EQ(m_calls.Lines(), calls);  // and never the legacy uninstaller
    const auto messages = m_temp.LogMessages();
    EXPECT_TRUE(checker_test::ContainsInOrder(messages, {L"DoMajorUpgrade", L"RunUninstall start",
                                                         L"m_nUpdateStat:4, bSilent:1, m_bUseMsiInstaller:0",
                                                         L"Force uninstall ST2",
                                                         L"[ForceUinst] ForceUninstall - TVS:0 GUID:" + kLegacyCode,
                                                         L"[ForceUinst] ForceUninstall - RemoveShortcut...",
                                                         L"Force Install service"}));

    // The edition is gone, records, entries, folder and shortcuts; its own desktop
    // shortcut and its settings stay.
    for (const auto& key : {kClassesInstaller + L"\\Products\\", kSystemUserData + L"\\Products\\"}) {
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kLegacyPacked, KEY_WOW64_64KEY));
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kOtherPacked, KEY_WOW64_64KEY));
    }
    for (const auto& entry : {kLegacyCode, L"InstallShield_" + kLegacyCode})
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + entry, KEY_WOW64_32KEY));
    EXPECT_FALSE(Exists(m_location + L"Server"));
    for (const auto& file : gone) EXPECT_FALSE(Exists(file)) << testing::PrintToString(file);
    EXPECT_TRUE(Exists(ownDesktopShortcut));
    DeleteFileW(ownDesktopShortcut.c_str());
    std::wstring setting;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY, L"ServerName", setting));
    EXPECT_EQ(setting, L"legacy-box");

    // The neighbour keeps its registration and files, the shared ones included.
    for (const auto& key : {kClassesInstaller + L"\\UpgradeCodes\\" + kSharedUpgrade,
                            kSystemUserData + L"\\Components\\" + kSharedComponent}) {
        EXPECT_FALSE(HasValue(key, kLegacyPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
        EXPECT_TRUE(HasValue(key, kOtherPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
    }
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kOtherCode, KEY_WOW64_32KEY));
    EXPECT_TRUE(Exists(Folder(CSIDL_PROGRAM_FILES_COMMONX86) + L"\\Vantelo Shared\\vtshared.txt"));

    // The package is installed.
    std::wstring productId;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY, L"PRODUCTID", productId));
    EXPECT_EQ(productId, checker_test::kPackageCode);
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + checker_test::kPackageCode, KEY_WOW64_32KEY));
}

// A folder of the edition's program folder is a host link to a folder elsewhere:
// the silent run's forced removal deletes the rest of the program folder, leaves
// the link and what is behind it, and the run fails without installing.
TEST_F(ForceMsiTest, LinkInTheProgramFolderIsNeverEntered) {
    const std::wstring server = m_location + L"Server";
    const std::wstring link = server + L"\\data", target = m_tools.Path() + L"\\target";
    const std::vector<std::wstring> behind = {target + L"\\keep.txt", target + L"\\inner\\keep.txt"};
    for (const auto& file : behind) ASSERT_TRUE(force_test::WriteFile(file)) << testing::PrintToString(file);
    ASSERT_TRUE(zivo_test::MakeUnixSymlink(target, link));

    const checker_test::CWorkFolder work(L"streamer-3.4.6.msi");
    const bool ran = work.RunChecker(L"/S", ERROR_INSTALL_FAILURE, 180000);
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(zivo_test::RemoveUnixSymlink(link));  // before the program folder goes
    EXPECT_TRUE(ran);

    for (const auto& file : behind) EXPECT_TRUE(Exists(file)) << testing::PrintToString(file);
    EXPECT_FALSE(Exists(server + L"\\TvService.exe"));
    EXPECT_FALSE(Exists(server + L"\\TvSelfSignCertUtil.exe"));
    const auto messages = m_temp.LogMessages();
    ExpectStoppedAtKeptLink(messages, link);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::wstring& m) { return m.rfind(L"Run result: 1603 ", 0) == 0; }));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + checker_test::kPackageCode,
                              KEY_WOW64_32KEY));
}

// The edition's service executable is gone: the removal cannot stop the service and
// stops there, before anything is removed; the plan foresees it and the run follows.
TEST_F(ForceMsiTest, MissingServiceExecutableStopsPlanAndRun) {
    ASSERT_TRUE(DeleteFileW((m_location + L"Server\\TvService.exe").c_str()));
    const checker_test::CWorkFolder work(L"streamer-3.4.6.msi");
    checker_test::CPlanCheck check(m_temp);
    const auto plan = check.RunPlan(work, L"/S", ERROR_INSTALL_FAILURE);
    const auto& removal = plan["products"][0]["uninstall"];
    EXPECT_EQ(removal["stopsAt"], "TerminateProcess");
    EXPECT_EQ(removal["steps"].size(), 2u);
    EXPECT_TRUE(plan["install"].is_null());
    check.RunAsPlanned(work, L"/S", plan, 180000);

    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>());
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kClassesInstaller + L"\\Products\\" + kLegacyPacked, KEY_WOW64_64KEY));
    EXPECT_TRUE(Exists(m_location + L"Server"));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + checker_test::kPackageCode,
                              KEY_WOW64_32KEY));
}

// The edition's own installer record is named otherwise than its uninstall entry,
// and another product carries that display name: the removal takes the edition's
// record by its code, the namesake stays installed and the package is installed.
TEST_F(ForceMsiTest, OwnRecordNamedOtherwiseIsTakenByItsCode) {
    InstallNamesake();
    checker_test::SetString(checker_test::kUninstallKey + L"\\" + kLegacyCode, L"DisplayName", kNamesakeName);

    const checker_test::CWorkFolder work(L"streamer-3.4.6.msi");
    ASSERT_TRUE(work.RunChecker(L"/S", ERROR_SUCCESS, 180000));

    const auto messages = m_temp.LogMessages();
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] FindProductSID - record " + kLegacyPacked + L" of " + kLegacyCode +
                                       L" is named (" + kName + L"), the uninstall entry (" + kNamesakeName + L")"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] FindProductSID - record " + kNamesakePacked + L" is named (" +
                                       kNamesakeName + L") but is not the record of " + kLegacyCode + L" (" +
                                       kLegacyPacked + L"), not taken"));
    for (const auto& key : {kClassesInstaller + L"\\Products\\", kSystemUserData + L"\\Products\\"})
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kLegacyPacked, KEY_WOW64_64KEY)) << testing::PrintToString(key);
    EXPECT_FALSE(Exists(m_location + L"Server"));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + checker_test::kPackageCode,
                             KEY_WOW64_32KEY));

    // The namesake is whole: registered, and its own uninstall takes it away.
    EXPECT_TRUE(NamesakeRegistered());
    EXPECT_EQ(Msiexec(L"/x " + kNamesakeCode).exitCode, 0u);
    EXPECT_FALSE(NamesakeRegistered());
}

// The edition has no installer record of its own, and another product carries its
// display name: nothing is taken, nothing removed, nothing installed, and the exit
// code says the removal failed.
TEST_F(ForceMsiTest, NamesakeWithoutOwnRecordStopsTheRun) {
    InstallNamesake();
    // The edition's records go with a real uninstall; its entries, settings and
    // folder are then laid out again as an edition without records would have them.
    ASSERT_EQ(Msiexec(L"/x " + kLegacyCode).exitCode, 0u);
    const std::wstring server = m_location + L"Server";
    CopyRecorder(server, L"TvService.exe");
    CopyRecorder(server, L"TvSelfSignCertUtil.exe");
    ASSERT_TRUE(force_test::WriteFile(server + L"\\plugin\\filter.dat"));
    WriteUninstallEntry(kLegacyCode, kNamesakeName.c_str(), m_location.c_str());
    checker_test::SetString(checker_test::kServerKey, L"ServerName", L"legacy-box");
    m_calls.Clear();

    const checker_test::CWorkFolder work(L"streamer-3.4.6.msi");
    // The plan foresees the stop; the run follows it.
    checker_test::CPlanCheck check(m_temp);
    const auto plan = check.RunPlan(work, L"/S", ERROR_INSTALL_FAILURE);
    EXPECT_EQ(plan["products"][0]["uninstall"]["stopsAt"], "SetProductInfo");
    EXPECT_TRUE(plan["install"].is_null());
    check.RunAsPlanned(work, L"/S", plan, 180000);

    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>());  // not even the service stop
    const auto messages = m_temp.LogMessages();
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] FindProductSID - no product record of " + kLegacyCode + L" (" +
                                       kLegacyPacked + L")"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] ForceUninstall - SetProductInfo failed"));
    EXPECT_FALSE(Contains(messages, L"[ForceUinst] ForceUninstall - RemoveRegistry..."));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::wstring& m) { return m.rfind(L"Run result: 1603 ", 0) == 0; }));

    // Nothing of the edition is removed and nothing is installed.
    EXPECT_TRUE(Exists(server + L"\\plugin\\filter.dat"));
    for (const auto& entry : {kLegacyCode, L"InstallShield_" + kLegacyCode})
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + entry, KEY_WOW64_32KEY));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + checker_test::kPackageCode,
                              KEY_WOW64_32KEY));
    // The namesake is whole: registered, and its own uninstall takes it away.
    EXPECT_TRUE(NamesakeRegistered());
    EXPECT_EQ(Msiexec(L"/x " + kNamesakeCode).exitCode, 0u);
    EXPECT_FALSE(NamesakeRegistered());
}

} // namespace
