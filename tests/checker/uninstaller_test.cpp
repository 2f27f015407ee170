// Removing one edition in this process: the InstallShield routes with the legacy
// uninstaller stand-in, the forced route's kind, and the install runner's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "installed_products.h"
#include "discover/install_decision.h"
#include "product_codes.h"
#include "flows/installer_log.h"
#include "base/process_launch.h"
#include "flows/setup_runner.h"
#include "flows/uninstaller.h"
#include "handles.h"

namespace {

using namespace checker_test;

const std::wstring kLegacyEntry = kUninstallKey + L"\\InstallShield_" + kOld140Code;

// The current folder for the span of a test.
class CCurrentFolder {
public:
    explicit CCurrentFolder(const std::wstring& path) {
        wchar_t old[MAX_PATH];
        m_old.assign(old, GetCurrentDirectoryW(MAX_PATH, old));
        EXPECT_TRUE(SetCurrentDirectoryW(path.c_str()));
    }
    ~CCurrentFolder() { SetCurrentDirectoryW(m_old.c_str()); }

private:
    std::wstring m_old;
};

class Uninstaller : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileW(StandInProduct(L"legacy_uninstaller.exe").c_str(),
                              (m_tools.Path() + L"\\legacy_uninstaller.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(FixturePath(L"uninst.iss").c_str(), WorkFile(L"uninst.iss").c_str(),
                              FALSE));
        ASSERT_TRUE(WriteTextFile(m_product.Path() + L"\\TvService.exe", "x"));
        WriteProductKey(kServerKey, kOld140Code, kPackageUpgrade, L"1.4");
        WriteUninstallEntry(L"InstallShield_" + std::wstring(kOld140Code),
                            L"\"" + m_tools.Path() + L"\\legacy_uninstaller.exe\" -p" + kOld140Code);
        SetString(kLegacyEntry, L"ProductKey", kServerKey);
        SetString(kLegacyEntry, L"InstallLocation", m_product.Path());
        SetEnvironmentVariableW(L"ZIVO_CALL_LOG", (m_tools.Path() + L"\\calls.log").c_str());
        m_record.strProductId = m_record.strProductCode = kOld140Code;
        m_record.m_nUpdateStat = UPDATE_MAJOR;
        m_record.strMsiLogPath = m_temp.LogPath() + L".txt";
    }
    void TearDown() override { SetEnvironmentVariableW(L"ZIVO_CALL_LOG", nullptr); }

    std::wstring WorkFile(const wchar_t* name) const { return m_work.Path() + L"\\" + name; }
    std::string Calls() const { return zivo_test::ReadFileBytes(m_tools.Path() + L"\\calls.log"); }
    BOOL Uninstall(BOOL silent, bool consoleToken) {
        return RunUninstallWith(m_record, kPackageCode, silent,
                                [consoleToken] { return consoleToken; });
    }

    CRegSandbox m_sandbox = MakeProductSandbox({kOld140Code, kBusinessCode});
    CPrivateTemp m_temp;
    zivo_test::CTempDir m_tools;    // where the uninstaller lies
    zivo_test::CTempDir m_product;  // the edition's install location
    zivo_test::CTempDir m_work;     // the unpacked package
    CCurrentFolder m_current{m_work.Path()};
    ProductRecord m_record;
};

TEST_F(Uninstaller, ResponseFileRouteAnswersForTheInstalledEditionAndPutsTheFileBack) {
    const std::string shipped = zivo_test::ReadFileBytes(WorkFile(L"uninst.iss"));
    EXPECT_TRUE(Uninstall(TRUE, false));
    const auto log = m_temp.LogMessages();
    const std::wstring command = L"\"" + m_tools.Path() + L"\\legacy_uninstaller.exe\" -p" +
                                 kOld140Code + L" -s -f1\"" + m_work.Path() + L"\\uninst.iss\"";
    EXPECT_TRUE(Contains(log, L"TransProductID Success"));
    EXPECT_TRUE(Contains(log, command));
    EXPECT_TRUE(Contains(log, L"RunUnInstall success"));  // after the uninstaller's copy ended
    EXPECT_TRUE(Contains(log, L"DeleteFile backup file error"));
    EXPECT_EQ(log.back(), L"RunUninstall finish");
    EXPECT_EQ(zivo_test::ReadFileBytes(WorkFile(L"uninst.iss")), shipped);
    EXPECT_EQ(GetFileAttributesW(WorkFile(L"uninst.bak").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kLegacyEntry, KEY_WOW64_32KEY));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY));
    EXPECT_EQ(GetFileAttributesW(m_product.Path().c_str()), INVALID_FILE_ATTRIBUTES);
}

// A program the uninstaller starts and leaves running (a tray program, say) is
// waited for up to the limit only; the uninstaller's copy, which does the removal
// two seconds later, is still waited for to its end.
TEST_F(Uninstaller, ChildLeftRunningIsWaitedForUpToTheLimitAndTheCopyToItsEnd) {
    struct EndSleepers {
        EndSleepers() { zivo_test::EndProcessesNamed(L"sleeper.exe"); }
        ~EndSleepers() { zivo_test::EndProcessesNamed(L"sleeper.exe"); }
    } endSleepers;
    ASSERT_TRUE(CopyFileW(StandInProduct(L"sleeper.exe").c_str(), (m_tools.Path() + L"\\sleeper.exe").c_str(),
                          FALSE));
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kOld140Code),
                        L"\"" + m_tools.Path() + L"\\legacy_uninstaller.exe\" -p" + kOld140Code + L" -leave");
    const ULONGLONG start = GetTickCount64();
    const BOOL removed = RunUninstallWith(m_record, kPackageCode, TRUE, [] { return false; }, 1000);
    const ULONGLONG elapsedMs = GetTickCount64() - start;

    const auto log = m_temp.LogMessages();
    const std::wstring prefix = L"RunUnInstall left behind sleeper.exe (pid:";
    const auto left = std::find_if(log.begin(), log.end(),
                                   [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
    ASSERT_NE(left, log.end()) << "no line names the program left running";
    const DWORD pid = wcstoul(left->c_str() + prefix.size(), nullptr, 10);
    EXPECT_EQ(*left, prefix + std::to_wstring(pid) + L") still running; no longer waited for");
    {
        const zivo::CHandle sleeper(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
        ASSERT_TRUE(sleeper) << "the process named is not running";
        EXPECT_EQ(WaitForSingleObject(sleeper.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_EQ(zivo_test::EndProcessesNamed(L"sleeper.exe"), 1u);

    EXPECT_TRUE(removed);  // the copy was waited for: it removed the entry
    EXPECT_TRUE(Contains(log, L"RunUnInstall success"));
    EXPECT_LT(std::find(log.begin(), log.end(), *left), std::find(log.begin(), log.end(), L"RunUnInstall stop"));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kLegacyEntry, KEY_WOW64_32KEY));
    EXPECT_NE(Calls().find("sleeper.exe left-behind"), std::string::npos);
    EXPECT_LT(elapsedMs, 60000u) << "the wait for the program left running did not end";
}

TEST_F(Uninstaller, ResponseFileWithoutThePackageCodeIsStillHandedOver) {
    const std::string other =
        "[{8D2B6E41-A5C9-4F73-8B1D-3E6A9C0F2B57}-DlgOrder]\r\nDlg0=x\r\n"
        "[{8D2B6E41-A5C9-4F73-8B1D-3E6A9C0F2B57}-MessageBox-0]\r\nResult=6\r\n";
    ASSERT_TRUE(WriteTextFile(WorkFile(L"uninst.iss"), other));
    EXPECT_FALSE(Uninstall(TRUE, false));  // the uninstaller finds no answer for itself
    const auto log = m_temp.LogMessages();
    EXPECT_TRUE(Contains(log, L"TransProductID Success"));
    EXPECT_TRUE(Contains(log, L"RunUnInstall stop"));
    EXPECT_FALSE(Contains(log, L"RunUnInstall success"));
    EXPECT_NE(Calls().find("legacy_uninstaller.exe -p{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96} -s -f1"),
              std::string::npos);
    EXPECT_EQ(zivo_test::ReadFileBytes(WorkFile(L"uninst.iss")), other);
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kLegacyEntry, KEY_WOW64_32KEY));
}

TEST_F(Uninstaller, InteractiveRunLeavesTheResponseFileAlone) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    const std::string shipped = zivo_test::ReadFileBytes(WorkFile(L"uninst.iss"));
    BOOL result = FALSE;
    std::thread removal([&] { result = Uninstall(FALSE, true); });
    HWND question = zivo_test::WaitForDialog(L"Legacy uninstall", 0);
    EXPECT_NE(question, nullptr) << "the uninstaller did not ask";
    if (question) zivo_test::ClickButton(question, IDYES);
    removal.join();
    EXPECT_TRUE(result);
    EXPECT_FALSE(Contains(m_temp.LogMessages(), L"TransProductID Success"));
    EXPECT_NE(Calls().find("legacy_uninstaller.exe -p{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}\r\n"),
              std::string::npos);
    EXPECT_EQ(zivo_test::ReadFileBytes(WorkFile(L"uninst.iss")), shipped);
    EXPECT_EQ(GetFileAttributesW(WorkFile(L"uninst.bak").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Uninstaller, ConsoleTokenInASilentRunTakesTheForcedRouteWithItsKind) {
    const struct {
        int status;
        const wchar_t* code;
        const wchar_t* serverKeyId;  // null: no streamer key
        const wchar_t* line;         // among the log lines
        int kind;                    // of the forced removal
    } cases[] = {
        {.status = UPDATE_MAJOR, .code = kOld140Code, .serverKeyId = kOld140Code,
         .line = L"Force uninstall ST2", .kind = 0},
        {.status = UPDATE_COMPATIBLE, .code = kBusinessCode, .serverKeyId = kBusinessCode,
         .line = L"Force uninstall S4B", .kind = 2},
        {.status = UPDATE_COMPATIBLE, .code = kBusinessCode, .serverKeyId = nullptr,
         .line = L"Force uninstall S4B", .kind = 1},
        {.status = UPDATE_COMPATIBLE, .code = kBusinessCode, .serverKeyId = kOld140Code,
         .line = L"Force uninstall S4B", .kind = 1},
    };
    const std::string shipped = zivo_test::ReadFileBytes(WorkFile(L"uninst.iss"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        DeleteFileW(m_temp.LogPath().c_str());
        RawDeleteTree(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY);
        if (c.serverKeyId) WriteProductKey(kServerKey, c.serverKeyId, kPackageUpgrade, L"1.4");
        WriteUninstallEntry(L"InstallShield_" + std::wstring(c.code), L"\"" + m_tools.Path() +
                            L"\\legacy_uninstaller.exe\" -p" + c.code);
        m_record.strProductId = c.code;
        m_record.m_nUpdateStat = c.status;
        // No Windows Installer records exist for these codes: the removal fails early.
        EXPECT_FALSE(Uninstall(TRUE, true));
        const auto log = m_temp.LogMessages();
        // The removal's facts first, then the kind of forced removal, as a reader of
        // the log takes the route from them.
        EXPECT_TRUE(ContainsInOrder(log, {L"RunUninstall start",
                                          L"m_nUpdateStat:" + std::to_wstring(c.status) +
                                              L", bSilent:1, m_bUseMsiInstaller:0",
                                          c.line,
                                          L"[ForceUinst] ForceUninstall - TVS:" + std::to_wstring(c.kind) +
                                              L" GUID:" + c.code}));
        EXPECT_FALSE(Contains(log, L"RunUnInstall start"));
    }
    EXPECT_EQ(Calls(), "");  // the uninstaller never ran
    EXPECT_EQ(zivo_test::ReadFileBytes(WorkFile(L"uninst.iss")), shipped);
}

TEST_F(Uninstaller, ProductWithoutUninstallEntryIsNothingToRemove) {
    m_record.strProductId = kOtherCode;
    EXPECT_TRUE(Uninstall(TRUE, false));
    const auto log = m_temp.LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), L"RunUninstall start");
    EXPECT_FALSE(Contains(log, L"RunUnInstall start"));
    EXPECT_EQ(Calls(), "");
}

// An unquoted uninstall string with a blank in its folder: a program at the
// first blank (which a user can put beside the folder) is never started; the
// uninstaller named by the longest existing prefix is.
TEST_F(Uninstaller, UnquotedStringStartsTheUninstallerNotTheProgramAtTheFirstBlank) {
    const std::wstring folder = m_tools.Path() + L"\\Old Tools";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(MoveFileW((m_tools.Path() + L"\\legacy_uninstaller.exe").c_str(),
                          (folder + L"\\legacy_uninstaller.exe").c_str()));
    ASSERT_TRUE(CopyFileW(StandInProduct(L"call_recorder.exe").c_str(),
                          (m_tools.Path() + L"\\Old.exe").c_str(), FALSE));
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kOld140Code),
                        folder + L"\\legacy_uninstaller.exe -p" + kOld140Code);
    EXPECT_TRUE(Uninstall(TRUE, false));
    EXPECT_EQ(Calls().find("Old.exe"), std::string::npos) << Calls();
    EXPECT_NE(Calls().find("legacy_uninstaller.exe"), std::string::npos) << Calls();
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kLegacyEntry, KEY_WOW64_32KEY));
    DeleteFileW((folder + L"\\legacy_uninstaller.exe").c_str());
    RemoveDirectoryW(folder.c_str());
}

// When no prefix names an existing file, nothing starts: no search of the
// system's own.
TEST_F(Uninstaller, UnquotedStringNamingNoFileStartsNothing) {
    ASSERT_TRUE(CopyFileW(StandInProduct(L"call_recorder.exe").c_str(),
                          (m_tools.Path() + L"\\Old.exe").c_str(), FALSE));
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kOld140Code),
                        m_tools.Path() + L"\\Old Tools\\gone.exe -p" + kOld140Code);
    EXPECT_FALSE(Uninstall(TRUE, false));
    const auto log = m_temp.LogMessages();
    EXPECT_TRUE(Contains(log, L"RunUnInstall no existing program in the uninstall string"));
    EXPECT_TRUE(Contains(log, L"RunUnInstall fail"));
    EXPECT_EQ(Calls(), "");  // the decoy never ran
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kLegacyEntry, KEY_WOW64_32KEY));
}

class SetupRunner : public testing::Test {
protected:
    void TearDown() override { RemoveStandIns(); }
    CRegSandbox m_sandbox = MakeProductSandbox({kPackageCode});
    CPrivateTemp m_temp;
};

TEST_F(SetupRunner, InstallerThatDoesNotStartEndsTheRun) {
    CProductInfoReg installed(L"none.ini");
    std::wstring started;
    RunSetupWith(L"", L"", installed, kPackageCode, TRUE, SETUP_MODE_NEW,
                 [&started](const std::wstring& command, PROCESS_INFORMATION*,
                            const std::wstring&, bool) {
                     started = command;
                     return FALSE;
                 });
    EXPECT_EQ(started.rfind(L"msiexec /norestart /i \"setup.msi\" /qn /l*v", 0), 0u);
    EXPECT_EQ(m_temp.LogMessages(), (std::vector<std::wstring>{L"RunSetup start", L"RunSetup command:" + started,
                                                               L"RunSetup stop", L"RunSetup fail"}));
}

TEST_F(SetupRunner, UserInformationReachesTheInstallerWithSingleQuotes) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    CCurrentFolder current(folder.Path());
    CProductInfoReg installed(L"none.ini");
    RunSetup(L"CA_ONEUSERMODE=1", L"Ann \"Admin\" Lee,infra_gen=lab", installed, kPackageCode, TRUE,
             SETUP_MODE_NEW);
    EXPECT_EQ(m_temp.LogMessages().back(), L"Install finished");
    const auto properties = InstallerProperties(installed.m_strMsiLogPath);
    EXPECT_TRUE(HasProperty(properties, "USERINFO = Ann 'Admin' Lee,infra_gen=lab"));
    EXPECT_TRUE(HasProperty(properties, "CA_ONEUSERMODE = 1"));
    EXPECT_TRUE(HasProperty(properties, "CA_EXTPATH = 1"));
}

// Links at the installer log are hard links here: Wine makes no Windows links, and
// the checker treats any name of more than one link alike. Wine's msiexec removes a
// log name before it writes a fresh log, unless something holds the file.
// Plants a second name of victim (holding "victim") at log; with held, the file is
// opened as msiexec opens a log (for writing, writing shared) and deletion not
// shared, so that neither name can be removed while the returned handle lives.
zivo::CHandle PlantSecondName(const std::wstring& log, const std::wstring& victim, bool held) {
    EXPECT_TRUE(WriteTextFile(victim, "victim"));
    EXPECT_TRUE(CreateHardLinkW(log.c_str(), victim.c_str(), nullptr));
    if (!held) return {};
    zivo::CHandle holder(CreateFileW(victim.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(holder);
    return holder;
}

// The installer log's sibling that a run wrote in the folder (empty: none).
std::wstring InstallerLogSibling(const std::wstring& folder) {
    for (const auto& name : zivo_test::FilesIn(folder))
        if (name.rfind(L"Vetra.log.", 0) == 0 && name != L"Vetra.log.txt" && name.size() > 14 &&
            name.substr(name.size() - 4) == L".txt")
            return folder + L"\\" + name;
    return {};
}

TEST_F(SetupRunner, SecondNamePlantedAtTheDefaultLogIsNotWrittenThrough) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the user holds the file" : "a plain second name");
        CPrivateTemp temp;
        CWorkFolder folder(L"streamer-3.4.6.msi");
        CCurrentFolder current(folder.Path());
        CProductInfoReg installed(L"none.ini");
        const std::wstring log = installed.m_strMsiLogPath;
        ASSERT_EQ(log, temp.LogPath() + L".txt");
        const std::wstring victim = folder.Path() + L"\\victim.txt";
        {
            const zivo::CHandle holder = PlantSecondName(log, victim, held);
            RunSetup(L"", L"", installed, kPackageCode, TRUE, SETUP_MODE_NEW);
        }
        const auto messages = temp.LogMessages();
        EXPECT_EQ(messages.back(), L"Install finished");
        EXPECT_TRUE(zivo_test::ReadFileBytes(victim) == "victim") << "msiexec wrote through the planted name";
        if (held) {
            // The user's name is left; msiexec logs to a fresh name beside it.
            const std::wstring sibling = InstallerLogSibling(temp.Path());
            ASSERT_FALSE(sibling.empty());
            EXPECT_TRUE(Contains(messages, L"RunSetup installer log is not the checker's own, msiexec logs here:" + sibling));
            EXPECT_TRUE(HasProperty(InstallerProperties(sibling), "CA_EXTPATH = 1")) << "the real log is written";
        } else {
            EXPECT_TRUE(HasProperty(InstallerProperties(log), "CA_EXTPATH = 1")) << "the real log is written";
        }
        RemoveStandIns();
    }
}

TEST_F(SetupRunner, DefaultLogIsHeldAgainstRenameAndDeleteWhileMsiexecRunsAndEmptiedFirst) {
    CWorkFolder folder(L"streamer-3.4.6.msi");
    CCurrentFolder current(folder.Path());
    CProductInfoReg installed(L"none.ini");
    const std::wstring log = installed.m_strMsiLogPath;
    // A long log of an earlier run: Wine's msiexec writes over a held log without
    // shortening it.
    ASSERT_TRUE(WriteTextFile(log, std::string(1 << 20, 'S')));
    DWORD deleteError = 0, renameError = 0;
    BOOL deleted = TRUE, renamed = TRUE;
    RunSetupWith(L"", L"", installed, kPackageCode, TRUE, SETUP_MODE_NEW,
                 [&](const std::wstring& command, PROCESS_INFORMATION* pi, const std::wstring& work, bool) {
                     const BOOL started = LaunchProcess(command, pi, nullptr, work, SW_SHOWNORMAL, TRUE);
                     // Another process of the user's, while msiexec runs.
                     deleted = DeleteFileW(log.c_str());
                     deleteError = GetLastError();
                     renamed = MoveFileW(log.c_str(), (log + L".moved").c_str());
                     renameError = GetLastError();
                     return started;
                 });
    EXPECT_FALSE(deleted);
    EXPECT_EQ(deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(renameError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(m_temp.LogMessages().back(), L"Install finished");
    const std::string written = zivo_test::ReadFileBytes(log);
    EXPECT_TRUE(HasProperty(InstallerProperties(log), "CA_EXTPATH = 1"));
    EXPECT_EQ(written.find('S' + std::string(100, 'S')), std::string::npos) << "the earlier run's log is left in it";
    // Let go once msiexec has ended.
    EXPECT_TRUE(MoveFileW(log.c_str(), (log + L".moved").c_str()));
}

TEST_F(SetupRunner, DefaultLogThatCannotBeTheCheckersOwnGivesWayToAFreshNameAndALogPathOfTheCallerIsLeftToMsiexec) {
    CProductInfoReg installed(L"none.ini");
    const std::wstring log = installed.m_strMsiLogPath;
    const std::wstring victim = m_temp.Path() + L"\\victim.txt";
    std::wstring started;
    bool existedAtStart = true;
    const auto record = [&](const std::wstring& command, PROCESS_INFORMATION*, const std::wstring&, bool) {
        started = command;
        existedAtStart = GetFileAttributesW(installed.m_strMsiLogPath.c_str()) != INVALID_FILE_ATTRIBUTES;
        return FALSE;
    };
    {
        // The user holds the planted name's file, so that the name cannot be removed.
        const zivo::CHandle held = PlantSecondName(log, victim, true);
        RunSetupWith(L"", L"", installed, kPackageCode, TRUE, SETUP_MODE_NEW, record);
    }
    const std::wstring sibling = InstallerLogSibling(m_temp.Path());
    ASSERT_FALSE(sibling.empty());
    EXPECT_EQ(started, L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"" + sibling + L"\" CA_EXTPATH=1");
    EXPECT_TRUE(Contains(m_temp.LogMessages(),
                         L"RunSetup installer log is not the checker's own, msiexec logs here:" + sibling));
    EXPECT_EQ(zivo_test::ReadFileBytes(victim), "victim");

    // A path named with /L is the caller's: not made or held beforehand.
    installed.m_strMsiLogPath = m_temp.Path() + L"\\chosen.txt";
    RunSetupWith(L"", L"", installed, kPackageCode, TRUE, SETUP_MODE_NEW, record);
    EXPECT_NE(started.find(L"/l*v \"" + installed.m_strMsiLogPath + L"\""), std::wstring::npos);
    EXPECT_FALSE(existedAtStart);
}

// Removing an edition through Windows Installer logs into the same default log.
using MsiRemovalLog = SetupRunner;

TEST_F(MsiRemovalLog, SecondNamePlantedAtTheDefaultLogIsNotWrittenThroughByTheUninstall) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the user holds the file" : "a plain second name");
        CPrivateTemp temp;
        ASSERT_TRUE(InstallStandIn(L"streamer-3.4.6.msi"));
        // Wine's entry names /I; a real edition's removes.
        SetString(kUninstallKey + L"\\" + kPackageCode, L"UninstallString", L"MsiExec.exe /X" + std::wstring(kPackageCode));
        ProductRecord record;
        record.strProductId = record.strProductCode = kPackageCode;
        record.strMsiLogPath = temp.LogPath() + L".txt";
        const std::wstring log = record.strMsiLogPath;
        const std::wstring victim = temp.Path() + L"\\victim.txt";
        {
            const zivo::CHandle holder = PlantSecondName(log, victim, held);
            EXPECT_TRUE(RunUninstallWith(record, kPackageCode, TRUE, [] { return false; }));
        }
        EXPECT_TRUE(zivo_test::ReadFileBytes(victim) == "victim") << "msiexec wrote through the planted name";
        const auto messages = temp.LogMessages();
        if (held) {
            const std::wstring sibling = InstallerLogSibling(temp.Path());
            ASSERT_FALSE(sibling.empty());
            EXPECT_TRUE(Contains(messages, L"RunUnInstall installer log is not the checker's own, msiexec logs here:" + sibling));
            EXPECT_TRUE(Contains(messages, L"RunUnInstall command:MsiExec.exe /X" + std::wstring(kPackageCode) +
                                               L" /qn /l*v \"" + sibling + L"\""));
            EXPECT_NE(zivo_test::ReadFileBytes(sibling).find("=== Logging started"), std::string::npos);
        } else {
            EXPECT_NE(zivo_test::ReadFileBytes(log).find("=== Logging started"), std::string::npos)
                << "the real log is written";
        }
        RemoveStandIns();
    }
}

TEST(InstallerLogTest, DefaultPathAndTheCommandWithoutOrWithAnotherLog) {
    CPrivateTemp temp;
    const std::wstring log = temp.LogPath() + L".txt";
    EXPECT_TRUE(IsDefaultInstallerLog(log));
    std::wstring upper = log;
    for (auto& c : upper) c = towupper(c);
    EXPECT_TRUE(IsDefaultInstallerLog(upper));
    EXPECT_FALSE(IsDefaultInstallerLog(temp.LogPath()));
    EXPECT_FALSE(IsDefaultInstallerLog(L"C:\\Logs\\Vetra.log.txt"));
    EXPECT_FALSE(IsDefaultInstallerLog(L""));
    struct Case {
        const wchar_t* command;
        const wchar_t* without;
    };
    const Case cases[] = {
        {.command = L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"C:\\T\\Vetra.log.txt\" CA_EXTPATH=1",
         .without = L"msiexec /norestart /i \"setup.msi\" /qn CA_EXTPATH=1"},
        {.command = L"msiexec /norestart /i \"setup.msi\" /l*v \"C:\\T\\Vetra.log.txt\"",
         .without = L"msiexec /norestart /i \"setup.msi\""},
        // Another path is no switch of this log.
        {.command = L"msiexec /i \"setup.msi\" /l*v \"C:\\U\\Vetra.log.txt\" A=1",
         .without = L"msiexec /i \"setup.msi\" /l*v \"C:\\U\\Vetra.log.txt\" A=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutInstallerLog(c.command, L"C:\\T\\Vetra.log.txt"), c.without) << testing::PrintToString(std::wstring(c.command));
    EXPECT_EQ(WithInstallerLog(cases[0].command, L"C:\\T\\Vetra.log.txt", L"C:\\T\\Vetra.log.7-ff.txt"),
              L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"C:\\T\\Vetra.log.7-ff.txt\" CA_EXTPATH=1");
}

} // namespace

namespace {

// Values of the user's own settings (HKCU\Environment), which the user's
// environment block is made from; removed again at the end.
class CUserSettingsValues {
public:
    CUserSettingsValues() {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  m_key.Receive(), nullptr),
                  ERROR_SUCCESS);
    }
    ~CUserSettingsValues() {
        for (const std::wstring& name : m_names) RegDeleteValueW(m_key.Get(), name.c_str());
    }
    void Set(const std::wstring& name, const std::wstring& value) {
        EXPECT_EQ(RegSetValueExW(m_key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        m_names.push_back(name);
    }

private:
    zivo::CRegKey m_key;
    std::vector<std::wstring> m_names;
};

// What `set` prints in a command interpreter started with LaunchWithUserEnvironment,
// each line after a line end.
std::string LaunchedEnvironment(const checker_test::CPrivateTemp& temp) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring output = temp.Path() + L"\\environment.txt";
    PROCESS_INFORMATION info = {};
    EXPECT_TRUE(LaunchWithUserEnvironment(L"\"" + std::wstring(system) + L"\\cmd.exe\" /d /c set > \"" + output + L"\"",
                                          &info, temp.Path()));
    zivo::CHandle process(info.hProcess), thread(info.hThread);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
    std::string seen = zivo_test::ReadFileBytes(output);
    seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end());
    return "\n" + seen;
}

// The "NAME=value" line of that variable; empty when it has none.
std::string LineOf(const std::string& seen, const std::string& name) {
    const size_t at = seen.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    return seen.substr(at + 1, seen.find('\n', at + 1) - at - 1);
}

std::string OwnVariable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
    return n < MAX_PATH ? std::string(value, n) : std::string();
}

// The installer started for the console user (the response-file route) runs as
// SYSTEM with the checker's environment: neither a command interpreter the user
// sets in HKCU\Environment nor the user's temporary folder is the one it gets.
TEST(UserEnvironmentLaunch, SystemVariablesAreTheCheckersOwn) {
    checker_test::CPrivateTemp temp;
    CUserSettingsValues userValues;
    userValues.Set(L"ComSpec", temp.Path() + L"\\users-own-cmd.exe");

    const std::string seen = LaunchedEnvironment(temp);
    EXPECT_EQ(LineOf(seen, "TEMP"), "TEMP=" + OwnVariable("TEMP")) << seen;
    EXPECT_EQ(LineOf(seen, "ComSpec"), "ComSpec=" + OwnVariable("ComSpec")) << seen;
}

// Nothing else a user can set reaches that installer (a profiler that .NET custom
// actions would load, a compatibility layer, any variable): only the user's profile
// variables come from the user, and the check log names them.
TEST(UserEnvironmentLaunch, OnlyTheUsersProfileVariablesComeFromTheUser) {
    checker_test::CPrivateTemp temp;
    CUserSettingsValues userValues;
    userValues.Set(L"COR_ENABLE_PROFILING", L"1");
    userValues.Set(L"COR_PROFILER", L"{5A1D0C0E-0000-4000-8000-00000000B00C}");
    userValues.Set(L"__COMPAT_LAYER", L"RunAsInvoker");
    userValues.Set(L"ZIVO_USER_VARIABLE", L"from-the-user");
    // Under Wine this program runs as the console user, so its profile variables are
    // the user's; the checker running as SYSTEM has the system profile's instead.
    const std::string userProfile = OwnVariable("USERPROFILE"), userAppData = OwnVariable("APPDATA");
    ASSERT_FALSE(userProfile.empty());
    ASSERT_FALSE(userAppData.empty());
    const std::wstring systemProfile = L"C:\\windows\\system32\\config\\systemprofile";
    zivo_test::CEnvironmentValue ownProfile(L"USERPROFILE", systemProfile);
    zivo_test::CEnvironmentValue ownAppData(L"APPDATA", systemProfile + L"\\AppData\\Roaming");
    zivo_test::CEnvironmentValue ownVariable(L"ZIVO_CHECKERS_OWN", L"kept");

    const std::string seen = LaunchedEnvironment(temp);
    for (const char* name : {"COR_ENABLE_PROFILING", "COR_PROFILER", "__COMPAT_LAYER", "ZIVO_USER_VARIABLE"})
        EXPECT_EQ(LineOf(seen, name), "") << seen;
    EXPECT_EQ(LineOf(seen, "USERPROFILE"), "USERPROFILE=" + userProfile) << seen;
    EXPECT_EQ(LineOf(seen, "APPDATA"), "APPDATA=" + userAppData) << seen;
    EXPECT_EQ(LineOf(seen, "ZIVO_CHECKERS_OWN"), "ZIVO_CHECKERS_OWN=kept") << seen;

    const auto messages = temp.LogMessages();
    const auto said = std::find_if(messages.begin(), messages.end(), [](const std::wstring& m) {
        return m.rfind(L"User environment: the user's ", 0) == 0 && m.find(L"USERPROFILE") != std::wstring::npos &&
               m.find(L"APPDATA") != std::wstring::npos && m.find(L"COR_") == std::wstring::npos;
    });
    EXPECT_NE(said, messages.end()) << testing::PrintToString(messages);
}

} // namespace
