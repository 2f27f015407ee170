// Whole checker runs over real installs: Wine's msiexec installs the stand-in
// editions, the checker removes, upgrades and installs them, and the machine is
// looked at afterwards.
#include <gtest/gtest.h>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "installed_products.h"
#include "product_codes.h"
#include "discover/product_info.h"

namespace {

using namespace checker_test;

// Caption of the checker's question window; RunAnswering passes it to WaitForDialog together with
// the child's process id to find the one dialog it answers.
const wchar_t kCaption[] = L"Vantelo Zivozaro";
// Per-platform settings key under kPlatformsKey; the major upgrade test writes EnableUpgradeEx and
// NeverRemindMe here and expects both values unchanged after the run.
const std::wstring kPlatformKey = kPlatformsKey + L"\\PELINORAX00";

// The tests judge whether a product is installed by its entry in the machine's uninstall list, not
// by what the checker logged.
bool Registered(const std::wstring& code) {
    return MachineKey(kUninstallKey + L"\\" + code);
}

// In this order, other lines between them allowed.
::testing::AssertionResult InOrder(const std::vector<std::wstring>& log,
                                   const std::vector<std::wstring>& expected) {
    // Subsequence match. With log {a, x, b}, expected {a, b} passes and {b, a} fails, because the
    // search for a resumes after b. A line that appears twice in expected needs two separate log
    // lines.
    auto at = log.begin();
    for (const auto& line : expected) {
        at = std::find(at, log.end(), line);
        if (at == log.end())
            return ::testing::AssertionFailure()
                   << "missing in order: " << testing::PrintToString(line);
        // Stepping past the match makes the next expected line come strictly later, so a repeated
        // expected line cannot reuse the same log line.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class InstallFlow : public testing::Test {
protected:
    // Uninstalling in both SetUp and TearDown keeps a product left by a test that stopped halfway
    // from changing the next test's starting state.
    void SetUp() override { RemoveStandIns(); }
    void TearDown() override { RemoveStandIns(); }

    // The installer writes its log beside the checker's log with ".txt" appended. The result holds
    // only its "Property(S)" lines, so it is empty when that log is missing.
    std::vector<std::string> InstallerLog() const {
        return InstallerProperties(m_temp.LogPath() + L".txt");
    }
    // A run answered at its one dialog with the button of that id, ending with the
    // expected exit code.
    void RunAnswering(const CWorkFolder& folder, int buttonId, DWORD expectedExitCode,
                      const std::wstring& options = L"") {
        // A real window must be found and clicked, so a display is required. A fatal ASSERT here
        // returns only from this helper, and the calling test keeps going.
        ASSERT_TRUE(zivo_test::HaveDisplay());
        zivo_test::CChildProcess child;
        ASSERT_TRUE(child.Start(L"\"" + folder.File(L"Vetrago.exe") + L"\" " + options, folder.Path()));
        HWND dialog = zivo_test::WaitForDialog(kCaption, child.Id());
        ASSERT_NE(dialog, nullptr) << "no question";
        ASSERT_TRUE(zivo_test::ClickButton(dialog, buttonId));
        DWORD exitCode = 0xFFFFFFFF;
        // The child gets 90 seconds after the click to exit before the wait counts as a failure.
        ASSERT_TRUE(child.Wait(90000, &exitCode));
        EXPECT_EQ(exitCode, expectedExitCode);
    }

    // These four codes match kStandInCodes, the list that RemoveStandIns uninstalls.
    CRegSandbox m_sandbox = MakeProductSandbox({kPackageCode, kStreamer33Code, kBusinessCode,
                                                kOtherCode});
    CPrivateTemp m_temp;
};

// With nothing installed, a silent run takes the new-install branch. The installer must see
// CA_EXTPATH = 1 and no upgrade or reinstall property.
TEST_F(InstallFlow, NewInstall) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    ASSERT_TRUE(folder.RunChecker(L"/S"));
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:0", L"DoNewInstall", L"RunSetup start",
                                               L"RunSetup stop", L"Install finished"}));
    const auto properties = InstallerLog();
    // Asserting here stops every property check below from failing separately when the installer
    // log is simply missing.
    ASSERT_FALSE(properties.empty()) << "no installer log beside the check log";
    EXPECT_TRUE(HasProperty(properties, "CA_EXTPATH = 1"));
    EXPECT_FALSE(HasPropertyNamed(properties, "CA_UPGRADE"));
    EXPECT_FALSE(HasPropertyNamed(properties, "REINSTALL"));
    EXPECT_TRUE(Registered(kPackageCode));
    EXPECT_EQ(MachineString(kServerKey, L"Version"), L"3.4.6.2");
    EXPECT_EQ(MachineDword(kServerKey, L"TvServerMode"), 0u);
    // The package's marker is consumed after the install.
    std::wstring marker;
    // Reads the 32-bit registry view directly; a false return means the value is absent.
    EXPECT_FALSE(RawGetString(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY, L"DCodeHash", marker));
}

// 3.4.5 is installed with CA_SERVERMODE=2 and the package is 3.4.6. The checker reinstalls in
// place and runs no uninstall. The extra Kept value shows the server key was not wiped, and
// CA_SERVERMODE = 2 shows the recorded mode was passed on.
TEST_F(InstallFlow, MinorUpgradeReinstallsANewerPackageInPlace) {
    ASSERT_TRUE(InstallStandIn(L"streamer-3.4.5.msi", L"CA_SERVERMODE=2"));
    SetString(kServerKey, L"Kept", L"yes");
    CWorkFolder folder(L"streamer-3.4.6.msi");
    ASSERT_TRUE(folder.RunChecker(L"/S"));
    const auto log = m_temp.LogMessages();
    EXPECT_TRUE(InOrder(log, {L"update status:2", L"DoMinorUpgrade", L"RunSetup start",
                              L"Install finished"}));
    EXPECT_FALSE(Contains(log, L"RunUninstall start"));
    auto properties = InstallerLog();
    EXPECT_TRUE(HasProperty(properties, "REINSTALL = ALL"));
    EXPECT_TRUE(HasProperty(properties, "REINSTALLMODE = vomus"));
    EXPECT_TRUE(HasProperty(properties, "CA_UPGRADE = 1"));
    EXPECT_TRUE(HasProperty(properties, "CA_SERVERMODE = 2"));
    EXPECT_EQ(MachineString(kServerKey, L"Version"), L"3.4.6.2");
    EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"yes");

    // The same version once more, interactive: no reinstall, no interface switch.
    DeleteFileW((m_temp.LogPath() + L".txt").c_str());
    // The installer log was deleted just before, so the properties below come only from this run.
    // With 3.4.6 already installed the branch is still DoMinorUpgrade, but without REINSTALL or
    // CA_UPGRADE.
    ASSERT_TRUE(folder.RunChecker(L""));
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"DoMinorUpgrade", L"Install finished"}));
    properties = InstallerLog();
    EXPECT_FALSE(HasPropertyNamed(properties, "REINSTALL"));
    EXPECT_FALSE(HasPropertyNamed(properties, "CA_UPGRADE"));
    EXPECT_TRUE(HasProperty(properties, "UILevel = 5"));  // the full interface
}

// Upgrading 3.3 means uninstalling it first, which deletes the server key. Machine, user, subkey
// and platform values are set so each can be checked after the reinstall.
TEST_F(InstallFlow, MajorUpgradeCarriesSettingsAcrossTheOldUninstall) {
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi", L"CA_SERVERMODE=2"));
    SetString(kServerKey, L"Kept", L"machine");
    SetString(kServerKey + L"\\Options", L"Depth", L"deep");
    SetUserString(kServerKey, L"Kept", L"user");
    SetDword(kPlatformKey, L"EnableUpgradeEx", 0);
    SetDword(kPlatformKey, L"NeverRemindMe", 1);

    CWorkFolder folder(L"streamer-3.4.6.msi");
    ASSERT_TRUE(folder.RunChecker(L"/S"));
    // The uninstall must finish completely before setup starts.
    EXPECT_TRUE(InOrder(m_temp.LogMessages(),
                        {L"update status:4", L"DoMajorUpgrade", L"RunUninstall start",
                         L"RunUnInstall success", L"RunUninstall finish", L"RunSetup start",
                         L"Install finished"}));
    EXPECT_FALSE(Registered(kStreamer33Code));
    EXPECT_TRUE(Registered(kPackageCode));
    // The old uninstall deleted the key; the settings came back before the install.
    EXPECT_EQ(MachineString(kServerKey, L"PRODUCTID"), kPackageCode);
    EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"machine");
    EXPECT_EQ(MachineString(kServerKey + L"\\Options", L"Depth"), L"deep");
    EXPECT_EQ(UserString(kServerKey, L"Kept"), L"user");
    // No _bak copy may remain in either hive once the settings are restored.
    EXPECT_FALSE(MachineKey(kServerKey + L"_bak"));
    EXPECT_FALSE(UserKey(kServerKey + L"_bak"));
    EXPECT_EQ(MachineDword(kPlatformKey, L"EnableUpgradeEx"), 0u);
    EXPECT_EQ(MachineDword(kPlatformKey, L"NeverRemindMe"), 1u);
    const auto properties = InstallerLog();
    EXPECT_TRUE(HasProperty(properties, "CA_UPGRADE = 1"));
    EXPECT_TRUE(HasProperty(properties, "CA_SERVERMODE = 2"));  // read from the kept settings
}

// First case: REGBACKTO names the server edition, so the business settings move into kServerKey
// and kBusinessKey disappears. Second case: REGBACKTO is the business name in different letter
// case, so the settings stay in kBusinessKey and no server _bak key is left.
TEST_F(InstallFlow, CompatibleUpgradeMovesSettingsToTheKeyNamedBack) {
    const struct {
        const char* regBackTo;
        const std::wstring& settingsKey;  // where the business settings end up
        const std::wstring& goneKey;
    } cases[] = {
        {.regBackTo = "REGBACKTO=Vantelo Remote Server", .settingsKey = kServerKey, .goneKey = kBusinessKey},
        {.regBackTo = "REGBACKTO=vantelo remote server FOR BUSINESS", .settingsKey = kBusinessKey,
         .goneKey = kServerKey + L"_bak"},
    };
    for (const auto& c : cases) {
        // Each case reinstalls from scratch and clears the sandbox, so nothing from the first case
        // reaches the second.
        SCOPED_TRACE(c.regBackTo);
        RemoveStandIns();
        m_sandbox.Clear();
        // Written before the business edition is installed, to show that moving settings into the
        // server key adds to it rather than replacing it.
        SetString(kServerKey, L"Existing", L"before");
        ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
        SetString(kBusinessKey, L"Kept", L"biz");
        SetUserString(kBusinessKey, L"Kept", L"bizuser");

        // Only the REGBACKTO line of the fixture setup.ini is replaced. If its original text is
        // not found, ShippedIniWith records a failure.
        CWorkFolder folder(L"streamer-3.4.6.msi",
                           ShippedIniWith({{.from = "REGBACKTO=Vantelo Remote Server for Business",
                                            .to = c.regBackTo}}));
        ASSERT_TRUE(folder.RunChecker(L"/S"));
        EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:8", L"DoCompatibleUpgrade",
                                                   L"RunUnInstall success", L"Install finished"}));
        EXPECT_FALSE(Registered(kBusinessCode));
        EXPECT_EQ(MachineString(c.settingsKey, L"Kept"), L"biz");
        EXPECT_EQ(UserString(c.settingsKey, L"Kept"), L"bizuser");
        EXPECT_FALSE(MachineKey(c.goneKey));
        EXPECT_FALSE(UserKey(c.goneKey));
        EXPECT_FALSE(MachineKey(kBusinessKey + L"_bak"));
        EXPECT_FALSE(UserKey(kBusinessKey + L"_bak"));
        // The existing value survives in both cases, including when the settings move into this
        // key.
        EXPECT_EQ(MachineString(kServerKey, L"Existing"), L"before");
        EXPECT_EQ(MachineString(kServerKey, L"PRODUCTID"), kPackageCode);
        // The compatible entry forces server mode.
        EXPECT_TRUE(HasProperty(InstallerLog(), "CA_SERVERMODE = 1"));
    }
}

// The business edition taken as a compatible edition whose settings go to another
// product key the package scans: that key gains the settings but not the old
// codes, so a second run of the same package finds one product and neither
// forces the server mode nor carries settings again.
TEST_F(InstallFlow, CompatibleUpgradeLeavesNoSecondProductBehind) {
    // A third product key, added to the package's scan list and named as the REGBACKTO target.
    const std::wstring extraKey = L"Software\\Vantelo Inc.\\Vantelo Remote Extra";
    // The sandbox for the extra key and its _bak lives only for this test.
    const CRegSandbox extra({extraKey, extraKey + L"_bak"});
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    SetString(kBusinessKey, L"Kept", L"biz");
    // REGKEYPATH_NUM goes from 2 to 3, a REGKEYPATH_2 line is inserted after REGKEYPATH_1, and
    // REGBACKTO is pointed at the extra key.
    CWorkFolder folder(L"streamer-3.4.6.msi",
                       ShippedIniWith({{.from = "REGKEYPATH_NUM=2", .to = "REGKEYPATH_NUM=3"},
                                       {.from = "REGKEYPATH_1=Vantelo Remote Server for Business,0",
                                        .to = "REGKEYPATH_1=Vantelo Remote Server for Business,0\r\n"
                                              "REGKEYPATH_2=Vantelo Remote Extra,0"},
                                       {.from = "REGBACKTO=Vantelo Remote Server for Business",
                                        .to = "REGBACKTO=Vantelo Remote Extra"}}));
    ASSERT_TRUE(folder.RunChecker(L"/S"));
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:8", L"DoCompatibleUpgrade",
                                               L"RunUnInstall success", L"Install finished"}));
    EXPECT_FALSE(Registered(kBusinessCode));
    EXPECT_TRUE(Registered(kPackageCode));
    // The settings arrive in the extra key, but PRODUCTID and UPGRADEID stay empty.
    EXPECT_EQ(MachineString(extraKey, L"Kept"), L"biz");
    EXPECT_EQ(MachineString(extraKey, L"PRODUCTID"), L"");
    EXPECT_EQ(MachineString(extraKey, L"UPGRADEID"), L"");

    // Run again with the streamer's own server mode recorded, which a forced one
    // would override, and with none recorded: a second product found then, with no
    // mode of the first, would force it.
    for (const bool recorded : {true, false}) {
        // First pass: TvServerMode is recorded as 0. Second pass: the value is deleted.
        SCOPED_TRACE(recorded ? "server mode 0 recorded" : "no server mode recorded");
        if (recorded)
            SetDword(kServerKey, L"TvServerMode", 0);
        else
            ASSERT_TRUE(RawDeleteValue(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY, L"TvServerMode"));
        // Both logs are deleted so that Contains and InstallerLog see only this pass.
        DeleteFileW(m_temp.LogPath().c_str());
        DeleteFileW((m_temp.LogPath() + L".txt").c_str());
        ASSERT_TRUE(folder.RunChecker(L"/S"));
        const auto log = m_temp.LogMessages();
        // Only the streamer is found, so no compatible upgrade is triggered.
        EXPECT_TRUE(Contains(log, L"CurrentInstallProduct size:1"));
        EXPECT_FALSE(Contains(log, L"update status:8"));
        EXPECT_FALSE(Contains(log, L"DoCompatibleUpgrade"));
        EXPECT_FALSE(Contains(log, L"RunUninstall start"));
        EXPECT_TRUE(Contains(log, L"Install finished"));
        // Both passes must keep mode 0 rather than a forced 1.
        EXPECT_TRUE(HasProperty(InstallerLog(), "CA_SERVERMODE = 0"));
        EXPECT_FALSE(MachineKey(extraKey + L"_bak"));
        EXPECT_TRUE(Registered(kPackageCode));
        EXPECT_EQ(MachineString(extraKey, L"Kept"), L"biz");
    }
}

// Cancelling leaves the other product installed and exits with ERROR_INSTALL_USEREXIT. Confirming
// removes it and installs the package. A silent run asks nothing and gives the same outcome as
// confirming.
TEST_F(InstallFlow, DifferentProductIsReplacedOnlyAfterTheQuestion) {
    ASSERT_TRUE(InstallStandIn(L"other-1.0.msi"));
    CWorkFolder folder(L"streamer-3.4.6.msi");

    RunAnswering(folder, IDCANCEL, ERROR_INSTALL_USEREXIT);
    EXPECT_FALSE(Contains(m_temp.LogMessages(), L"RunUninstall start"));
    EXPECT_TRUE(Registered(kOtherCode));

    RunAnswering(folder, IDOK, ERROR_SUCCESS);
    // The log is not cleared after the cancelled run; InOrder tolerates the earlier lines between
    // matches.
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:1", L"RunUnInstall success",
                                               L"Install finished"}));
    EXPECT_FALSE(Registered(kOtherCode));
    EXPECT_TRUE(Registered(kPackageCode));

    // Silent: no question, the same outcome.
    RemoveStandIns();
    ASSERT_TRUE(InstallStandIn(L"other-1.0.msi"));
    // Clearing the log stops InOrder from matching lines left by the interactive run.
    DeleteFileW(m_temp.LogPath().c_str());
    ASSERT_TRUE(folder.RunChecker(L"/S"));
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:1", L"RunUnInstall success",
                                               L"Install finished"}));
    EXPECT_FALSE(Registered(kOtherCode));
}

TEST_F(InstallFlow, SeveralProductsAreRemovedAfterConfirmationWithServerModeForced) {
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi"));
    // Without a server mode of its own the first product needs the question.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Vantelo Inc.\\Vantelo Remote Server",
                       L"TvServerMode");
    // Two products are now installed, and the first has no recorded server mode.
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    SetString(kBusinessKey, L"Kept", L"biz");
    CWorkFolder folder(L"streamer-3.4.6.msi");
    RunAnswering(folder, IDOK, ERROR_SUCCESS);
    // There are two RunUnInstall success lines, one per product removed.
    EXPECT_TRUE(InOrder(m_temp.LogMessages(), {L"update status:132", L"DoMajorUpgrade",
                                               L"RunUnInstall success", L"RunUnInstall success",
                                               L"Install finished"}));
    EXPECT_FALSE(Registered(kStreamer33Code));
    EXPECT_FALSE(Registered(kBusinessCode));
    // The business settings survive removal of their product.
    EXPECT_EQ(MachineString(kBusinessKey, L"Kept"), L"biz");
    EXPECT_TRUE(HasProperty(InstallerLog(), "CA_SERVERMODE = 1"));

    // A first product newer than the package stops the major upgrade.
    RemoveStandIns();
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi"));
    SetString(kServerKey, L"Version", L"3.5.0.0");
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    // A notice appears even under /S. Answering it ends the run with ERROR_PRODUCT_VERSION, and
    // both products stay installed.
    RunAnswering(folder, IDCANCEL, ERROR_PRODUCT_VERSION, L"/S");  // the notice of the newer version
    EXPECT_TRUE(Registered(kStreamer33Code));
    EXPECT_TRUE(Registered(kBusinessCode));
}

TEST_F(InstallFlow, FailedRemovalLeavesTheOthersProcessedAndInstallsNothing) {
    ASSERT_TRUE(InstallStandIn(L"streamer-3.3.msi"));
    ASSERT_TRUE(InstallStandIn(L"business-3.0.msi"));
    SetString(kServerKey, L"Kept", L"machine");
    SetString(kBusinessKey, L"Kept", L"biz");
    // An uninstall command that leaves the product registered.
    SetString(kUninstallKey + L"\\" + kStreamer33Code, L"UninstallString",
              L"MsiExec.exe /X{00000000-0000-0000-0000-000000000000}", REG_EXPAND_SZ);
    CWorkFolder folder(L"streamer-3.4.6.msi");
    // 1603 is expected, and no install may follow a failed removal.
    ASSERT_TRUE(folder.RunChecker(L"/S", ERROR_INSTALL_FAILURE));  // nothing installed
    const auto log = m_temp.LogMessages();
    // The uninstallers' codes are logged (msiexec knows no such product: not 0), the
    // removal still judged by the uninstall entry.
    size_t failedCodes = 0;
    // The count covers exit-code lines other than 0. Exactly one is expected, the streamer's,
    // since the business uninstaller logs 0.
    for (const auto& line : log)
        if (line.rfind(L"RunUnInstall exit code:", 0) == 0 && line != L"RunUnInstall exit code:0") ++failedCodes;
    EXPECT_EQ(failedCodes, 1u);
    // The business edition is still removed before the failure is reported.
    EXPECT_TRUE(InOrder(log, {L"update status:4", L"DoMajorUpgrade",
                              L"RunUnInstall exit code:0", L"RunUnInstall success",
                              L"DoMajorUpgrade uninstall failed, one product uninstall failed.",
                              L"Run result: 1603 (an installed edition could not be removed, nothing was installed)"}));
    EXPECT_FALSE(Contains(log, L"RunSetup start"));
    EXPECT_TRUE(Registered(kStreamer33Code));
    EXPECT_FALSE(Registered(kBusinessCode));
    EXPECT_FALSE(Registered(kPackageCode));
    // Each product's settings stay in their own key, and neither temporary _bak copy remains.
    EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"machine");
    EXPECT_EQ(MachineString(kBusinessKey, L"Kept"), L"biz");
    EXPECT_FALSE(MachineKey(kServerKey + L"_bak"));
    EXPECT_FALSE(MachineKey(kBusinessKey + L"_bak"));
}

// What msiexec answers is the run's exit code and is logged: a launch condition
// that fails (1603) and an install that asks for a restart (3010).
TEST_F(InstallFlow, TheInstallersExitCodeIsTheRunsExitCode) {
    // Each case runs on a fresh machine. The run must exit with the installer's code, log that
    // code, and end the log with the matching result line.
    const struct {
        const wchar_t* msi;
        DWORD exitCode;
        const wchar_t* result;
        bool installed;
    } cases[] = {
        {.msi = L"streamer-3.4.6-fails.msi", .exitCode = ERROR_INSTALL_FAILURE,
         .result = L"Run result: 1603 (the installer failed)", .installed = false},
        {.msi = L"streamer-3.4.6-reboot.msi", .exitCode = ERROR_SUCCESS_REBOOT_REQUIRED,
         .result = L"Run result: 3010 (installed, a restart is needed)", .installed = true},
        {.msi = L"streamer-3.4.6.msi", .exitCode = ERROR_SUCCESS, .result = L"Run result: 0 (installed)",
         .installed = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.msi));
        RemoveStandIns();
        DeleteFileW(m_temp.LogPath().c_str());
        CWorkFolder folder(c.msi);
        // The checker's exit code must equal the installer's, for example 3010 for the reboot
        // package.
        ASSERT_TRUE(folder.RunChecker(L"/S", c.exitCode));
        const auto log = m_temp.LogMessages();
        // For the reboot case this expects "RunSetup exit code:3010" before the result line.
        EXPECT_TRUE(InOrder(log, {L"DoNewInstall", L"RunSetup exit code:" + std::to_wstring(c.exitCode),
                                  L"Install finished", c.result}));
        // The result line must be the last line of the log.
        EXPECT_EQ(log.back(), c.result);
        EXPECT_EQ(Registered(kPackageCode), c.installed);
    }
}

// The whole package as a management tool runs it: the launcher passes on the
// script's exit code, which is the checker's, which is the installer's.
TEST_F(InstallFlow, ThePackagesExitCodeIsTheInstallersInBothModes) {
    // Only a failing code and a restart code are checked, so success cannot hide a dropped code.
    const struct {
        const wchar_t* msi;
        DWORD exitCode;
    } cases[] = {
        {.msi = L"streamer-3.4.6-fails.msi", .exitCode = ERROR_INSTALL_FAILURE},
        {.msi = L"streamer-3.4.6-reboot.msi", .exitCode = ERROR_SUCCESS_REBOOT_REQUIRED},
    };
    for (const auto& c : cases) {
        CWorkFolder folder(c.msi);
        // The package bundles the checker, the MSI, setup.ini, uninst.iss and a run.bat that
        // forwards its arguments.
        const std::wstring package = folder.BuildPackage(L"VanteloSetup.exe");
        ASSERT_FALSE(package.empty());
        // Plain /S and an explicit Vetrago.exe /S must both exit with the installer's code.
        for (const wchar_t* args : {L" /S", L" Vetrago.exe /S"}) {
            SCOPED_TRACE(std::wstring(c.msi) + args);
            RemoveStandIns();
            const auto result = zivo_test::RunAndWait(L"\"" + package + L"\"" + args, folder.Path(), 120000);
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(result.exitCode, c.exitCode);
            // 1603 selects the failure text; the only other case, 3010, selects the restart text.
            EXPECT_EQ(m_temp.LogMessages().back(), L"Run result: " + std::to_wstring(c.exitCode) +
                                                       (c.exitCode == ERROR_INSTALL_FAILURE
                                                            ? L" (the installer failed)"
                                                            : L" (installed, a restart is needed)"));
        }
    }
}

} // namespace
