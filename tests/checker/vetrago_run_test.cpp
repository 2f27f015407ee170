// The shipped checker run as a whole: Vetrago.exe copied with a setup.ini into a
// folder of its own, a prepared registry, its check log and its dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>

#include "checker_registry.h"
#include "checker_resource.h"
#include "checker_test_env.h"
#include "product_codes.h"
#include "run/run_context.h"

namespace {

using namespace checker_test;

const wchar_t kCaption[] = L"Vantelo Zivozaro";
const wchar_t kOtherQuestion[] =
    L"You currently have another version of Vantelo Zivozaro installed.\nDo you want to remove it "
    L"and install the new version?";
const wchar_t kWelcome[] = L"Welcome to Vantelo Zivozaro!";
const wchar_t kMultipleQuestion[] =
    L"You currently have multiple Vantelo Streamers installed. Do you want to remove them and "
    L"install the new version? Your settings will be retained.";
const wchar_t kNewerNotice[] = L"You currently have a newer version of Vantelo Zivozaro installed.";
const wchar_t kPackageError[] =
    L"Can't get PRODUCTID and UPGRADEID from iss file.\nPlease check iss file again.";

// How a test ends a dialog: its OK/Continue button, Cancel, or the title bar.
enum class Answer { Ok, Cancel, TitleBar };

std::wstring Text(HWND dialog, int id) {
    return zivo_test::WindowText(GetDlgItem(dialog, id));
}

// The installed editions of the cases below.
void InstallOther() {
    WriteProductKey(kServerKey, kOtherCode, kOtherUpgrade, L"1.0");
    WriteUninstallEntry(kOtherCode, L"MsiExec.exe /X{11111111-2222-3333-4444-555555555555}");
}
void InstallSame(const wchar_t* version) {
    WriteProductKey(kServerKey, kPackageCode, kPackageUpgrade, version);
    WriteUninstallEntry(kPackageCode, L"MsiExec.exe /X{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}");
}
void InstallSameLine(const wchar_t* version) {
    WriteProductKey(kServerKey, kOtherCode, kPackageUpgrade, version);
}
void InstallBusiness() {
    WriteProductKey(kBusinessKey, kBusinessCode, kBusinessUpgrade, L"2.0", L"DRVK00");
}

class VetragoRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileW(zivo_test::ProgramPath(L"checker/Vetrago.exe").c_str(),
                              (m_package.Path() + L"\\Vetrago.exe").c_str(), FALSE))
            << "Vetrago.exe is not built";
    }
    void UseShippedIni() {
        ASSERT_TRUE(CopyFileW(FixturePath(L"setup.ini").c_str(),
                              (m_package.Path() + L"\\setup.ini").c_str(), FALSE));
    }
    void UseIni(const std::string& text) {
        ASSERT_TRUE(WriteTextFile(m_package.Path() + L"\\setup.ini", text));
    }

    // Runs the checker with a fresh log and waits for its end; the exit code lands in
    // m_exitCode and must be the one the log's last line names. The current folder
    // is not the program's own, so setup.ini is seen to come from the program's folder.
    void RunToEnd(const std::wstring& args) { RunWithDialog(args, 0, {}, Answer::Ok, 0); }

    // The same, with one dialog on the way (its template id, 0 for none): `check`
    // looks at it, then it is answered (okId is the button that means OK).
    void RunWithDialog(const std::wstring& args, int dialogId,
                       const std::function<void(HWND)>& check, Answer answer, int okId) {
        DeleteFileW(m_temp.LogPath().c_str());
        zivo_test::CChildProcess child;
        ASSERT_TRUE(child.Start(L"\"" + m_package.Path() + L"\\Vetrago.exe\" " + args, m_temp.Path()));
        if (dialogId != 0) {
            ASSERT_TRUE(zivo_test::HaveDisplay());
            HWND dialog = zivo_test::WaitForDialog(kCaption, child.Id());
            ASSERT_NE(dialog, nullptr) << "dialog " << dialogId << " did not appear";
            check(dialog);
            switch (answer) {
            case Answer::Ok: ASSERT_TRUE(zivo_test::ClickButton(dialog, okId)); break;
            case Answer::Cancel: ASSERT_TRUE(zivo_test::ClickButton(dialog, IDCANCEL)); break;
            case Answer::TitleBar: zivo_test::CloseByTitleBar(dialog); break;
            }
        }
        m_exitCode = 0xFFFFFFFF;
        ASSERT_TRUE(child.Wait(60000, &m_exitCode)) << "the checker did not end";
        const auto messages = m_temp.LogMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().substr(0, messages.back().find(L" (")),
                  L"Run result: " + std::to_wstring(m_exitCode));
    }
    // The messages before the last line, which names the result.
    std::vector<std::wstring> MessagesBeforeResult() {
        auto messages = m_temp.LogMessages();
        if (!messages.empty()) messages.pop_back();
        return messages;
    }

    DWORD m_exitCode = 0;

    CRegSandbox m_sandbox = MakeProductSandbox({kPackageCode, kOtherCode, kBusinessCode});
    CPrivateTemp m_temp;
    zivo_test::CTempDir m_package;
};

TEST_F(VetragoRun, NothingInstalledIsANewInstall) {
    UseShippedIni();
    RunToEnd(L"");
    const auto messages = MessagesBeforeResult();
    ASSERT_GE(messages.size(), 3u) << "no check log in the private temporary folder";
    EXPECT_EQ(messages.front(), L"SetKey keyPath:Vantelo Remote Server fail");
    // No setup.msi here: the installer fails and its code is the run's; no streamer
    // key either, so there is no deployment value to hand over.
    EXPECT_NE(m_exitCode, 0u);
    const std::vector<std::wstring> tail(messages.end() - 8, messages.end());
    const std::wstring command = L"RunSetup command:msiexec /norestart /i \"setup.msi\" /qb! /l*v \"" +
                                 m_temp.LogPath() + L".txt\" CA_EXTPATH=1";
    EXPECT_EQ(tail, (std::vector<std::wstring>{L"update status:0", L"DoNewInstall", L"RunSetup start", command,
                                               L"RunSetup stop", L"RunSetup exit code:" + std::to_wstring(m_exitCode),
                                               L"Verify dcode.. reg does not exist", L"Install finished"}));
}

// An option the checker does not know (a mistyped /Plan, a switch of another
// installer) ends the run before anything happens: 1639, a line naming it, and no
// dialog, removal or install, even with an edition installed that a run would remove.
TEST_F(VetragoRun, AnUnknownOptionIsRefusedBeforeAnythingChanges) {
    struct Case {
        const wchar_t* args;
        std::vector<std::wstring> named;
    };
    const Case cases[] = {
        {L"/Plna", {L"PLNA"}},
        {L"/S -quiet", {L"QUIET"}},
        {L"/silent /x /S", {L"SILENT", L"X"}},
        {L"/?", {L"?"}},
    };
    UseShippedIni();
    InstallOther();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args)));
        RunToEnd(c.args);
        EXPECT_EQ(m_exitCode, static_cast<DWORD>(ERROR_INVALID_COMMAND_LINE));
        std::vector<std::wstring> expected;
        for (const auto& name : c.named)
            expected.push_back(L"Option /" + name + L" is not known, nothing is done (known: /S /O /I /G /L /Plan)");
        EXPECT_EQ(MessagesBeforeResult(), expected);
        EXPECT_EQ(m_temp.LogMessages().back(), L"Run result: 1639 (an option is not known)");
        EXPECT_TRUE(MachineKey(kUninstallKey + L"\\" + kOtherCode));
    }
    // Every known option in any case and either prefix is taken.
    RunToEnd(L"-s /o -i x /G 7 -l \"" + m_temp.Path() + L"\\chosen.txt\" /pLaN");
    EXPECT_NE(m_exitCode, static_cast<DWORD>(ERROR_INVALID_COMMAND_LINE));
}

// Libraries a user puts beside the checker under system libraries' names are never
// loaded into it: it imports only known libraries and loads the others from
// System32. The test's registration has Wine prefer such files (WINEDLLOVERRIDES
// in the host environment), so a search that reached the checker's folder would
// load them. Its installer run may load them; only the checker's own loads count.
TEST_F(VetragoRun, LibrariesPlantedBesideTheCheckerAreNotLoaded) {
    const std::wstring planted = zivo_test::ProgramPath(L"tests/products/planted_library.dll");
    // A program started from the host gets the host's environment as its own.
    wchar_t preferred[512] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", preferred, 512);
    const std::wstring names(preferred, std::wcscspn(preferred, L"="));
    ASSERT_NE(names.find(L"dbghelp"), std::wstring::npos)
        << "Wine is not told to prefer the planted files: " << testing::PrintToString(std::wstring(preferred));
    for (size_t start = 0; start < names.size();) {
        const size_t end = std::min(names.find(L',', start), names.size());
        const std::wstring name = names.substr(start, end - start);
        ASSERT_TRUE(CopyFileW(planted.c_str(), (m_package.Path() + L"\\" + name + L".dll").c_str(), FALSE))
            << "planted_library.dll is not built";
        start = end + 1;
    }
    const std::wstring calls = m_temp.Path() + L"\\calls.log";
    const zivo_test::CScopedVariable callLog(L"ZIVO_CALL_LOG", calls);
    UseShippedIni();
    RunToEnd(L"/S");
    const std::string loaded = zivo_test::ReadFileBytes(calls);
    EXPECT_EQ(loaded.find("loaded by Vetrago.exe"), std::string::npos) << loaded;
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"DoNewInstall"));  // the run went its way
}

struct FlowCase {
    const char* what;
    void (*install)();
    const wchar_t* args;
    int status;
    const wchar_t* flowLine;
};

TEST_F(VetragoRun, EachStatusStartsItsFlow) {
    const FlowCase cases[] = {
        {.what = "minor upgrade, same version",
         .install = [] { InstallSame(L"3.4.6.2"); }, .args = L"", .status = 2, .flowLine = L"DoMinorUpgrade"},
        {.what = "major upgrade",
         .install = [] { InstallSameLine(L"3.4.6.1"); }, .args = L"", .status = 4, .flowLine = L"DoMajorUpgrade"},
        {.what = "compatible upgrade",
         .install = InstallBusiness, .args = L"", .status = 8, .flowLine = L"DoCompatibleUpgrade"},
        {.what = "several, silent",
         .install = [] { InstallSameLine(L"3.4.6.1"); InstallBusiness(); }, .args = L"/S", .status = 0x84,
         .flowLine = L"DoMajorUpgrade"},
        {.what = "several, first knows its server mode",
         .install = [] {
             InstallSameLine(L"3.4.6.1");
             SetDword(kServerKey, L"TvServerMode", 1);
             InstallBusiness();
         },
         .args = L"", .status = 4, .flowLine = L"DoMajorUpgrade"},
        // The flow names nothing of its own; its removal does.
        {.what = "other product, silent",
         .install = InstallOther, .args = L"/S", .status = 1, .flowLine = L"RunUninstall start"},
    };
    UseShippedIni();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        c.install();
        RunToEnd(c.args);
        const auto messages = m_temp.LogMessages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_TRUE(Contains(messages, L"update status:" + std::to_wstring(c.status)));
        EXPECT_TRUE(Contains(messages, c.flowLine));
    }
}

// Counts in setup.ini are read through the sections and keys the file has: the
// largest count ends the run as fast as the shipped one, with the same decision.
TEST_F(VetragoRun, HugeCountsInSetupIniCostNothing) {
    std::string ini = zivo_test::ReadFileBytes(FixturePath(L"setup.ini"));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"COMPATIBLE_NUM=4", "COMPATIBLE_NUM=2147483647"},
                                   std::pair<std::string, std::string>{"REGKEYPATH_NUM=2", "REGKEYPATH_NUM=2147483647"}}) {
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
    }
    UseIni(ini);
    InstallBusiness();
    RunToEnd(L"/S");
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"update status:8"));
}

TEST_F(VetragoRun, OtherProductAsksFirst) {
    UseShippedIni();
    InstallOther();
    for (const Answer answer : {Answer::Ok, Answer::Cancel, Answer::TitleBar}) {
        SCOPED_TRACE(static_cast<int>(answer));
        RunWithDialog(L"", IDD_OTHER_PRODUCT, [](HWND dialog) {
            EXPECT_EQ(Text(dialog, IDC_OTHER_QUESTION), kOtherQuestion);
            EXPECT_EQ(Text(dialog, IDC_OTHER_WELCOME), kWelcome);
            EXPECT_EQ(Text(dialog, IDOK), L"Continue");
            EXPECT_EQ(Text(dialog, IDCANCEL), L"Cancel");
        }, answer, IDOK);
        const auto messages = m_temp.LogMessages();
        EXPECT_TRUE(Contains(messages, L"update status:1"));
        EXPECT_EQ(Contains(messages, L"RunUninstall start"), answer == Answer::Ok);
        // Not confirmed: 1602; confirmed, the other product's uninstaller is a stand-in
        // that removes nothing: 1603, nothing installed.
        EXPECT_EQ(m_exitCode, answer == Answer::Ok ? 1603u : 1602u);
    }
}

TEST_F(VetragoRun, SeveralProductsAskForConfirmation) {
    UseShippedIni();
    InstallSameLine(L"3.4.6.1");
    InstallBusiness();
    for (const Answer answer : {Answer::Ok, Answer::Cancel, Answer::TitleBar}) {
        SCOPED_TRACE(static_cast<int>(answer));
        RunWithDialog(L"", IDD_MULTIPLE_PRODUCTS, [](HWND dialog) {
            EXPECT_EQ(Text(dialog, IDC_MULTIPLE_QUESTION), kMultipleQuestion);
            EXPECT_EQ(Text(dialog, IDOK), L"OK");
            EXPECT_EQ(Text(dialog, IDCANCEL), L"Cancel");
        }, answer, IDOK);
        const auto messages = m_temp.LogMessages();
        EXPECT_TRUE(Contains(messages, L"update status:132"));
        EXPECT_EQ(Contains(messages, L"DoMajorUpgrade"), answer == Answer::Ok);
        if (answer != Answer::Ok) EXPECT_EQ(m_exitCode, 1602u);
    }
}

TEST_F(VetragoRun, NewerVersionInstalledIsToldEvenWhenSilent) {
    const struct {
        void (*install)();
        int status;
        Answer answer;
    } cases[] = {
        {.install = [] { InstallSame(L"3.4.6.3"); }, .status = 2, .answer = Answer::Ok},
        {.install = [] { InstallSameLine(L"3.4.6.2"); }, .status = 4, .answer = Answer::TitleBar},
    };
    UseShippedIni();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        m_sandbox.Clear();
        c.install();
        RunWithDialog(L"/S", IDD_NEWER_VERSION, [](HWND dialog) {
            EXPECT_EQ(Text(dialog, IDC_NEWER_NOTICE), kNewerNotice);
            EXPECT_EQ(Text(dialog, IDCANCEL), L"OK");
        }, c.answer, IDCANCEL);
        EXPECT_EQ(MessagesBeforeResult().back(), L"update status:" + std::to_wstring(c.status));
        EXPECT_EQ(m_exitCode, 1638u);
    }
}

TEST_F(VetragoRun, UnreadablePackageDescriptionIsToldEvenWhenSilent) {
    const auto check = [](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDC_PKGERR_MESSAGE), kPackageError);
        EXPECT_EQ(Text(dialog, IDCANCEL), L"OK");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PKGERR_TITLE)));
    };
    // No setup.ini at all.
    RunWithDialog(L"", IDD_PACKAGE_ERROR, check, Answer::TitleBar, IDCANCEL);
    ASSERT_GE(MessagesBeforeResult().size(), 2u);
    EXPECT_EQ(MessagesBeforeResult()[0], L"Read ini failed");
    EXPECT_EQ(MessagesBeforeResult()[1].rfind(L"setup.ini is missing or cannot be read:", 0), 0u);
    EXPECT_EQ(m_exitCode, 1620u);
    // An identity without NKWPRODUCT.
    UseIni("[VETRAGO]\r\nPRODUCTID={7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}\r\n"
           "UPGRADEID={6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}\r\nNKWNAME=PELINORAX00\r\n");
    RunWithDialog(L"/S", IDD_PACKAGE_ERROR, check, Answer::Ok, IDCANCEL);
    ASSERT_GE(MessagesBeforeResult().size(), 2u);
    EXPECT_EQ(MessagesBeforeResult()[0], L"Read ini failed");
    EXPECT_EQ(MessagesBeforeResult()[1].rfind(L"setup.ini lacks NKWPRODUCT in [VETRAGO]:", 0), 0u);
    EXPECT_EQ(m_exitCode, 1620u);
}

// Registered to run under a German locale (LC_ALL), which Wine turns into the
// user-interface language of the test program and of the checker it starts.
class VetragoRunGerman : public VetragoRun {};

TEST_F(VetragoRunGerman, TextsFollowTheUserInterfaceLanguage) {
    ASSERT_EQ(GetUserDefaultUILanguage(), 0x407) << "not registered under LC_ALL=de_DE.UTF-8";
    UseShippedIni();
    InstallOther();
    RunWithDialog(L"", IDD_OTHER_PRODUCT, [](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDOK), L"Fortfahren");
        EXPECT_EQ(Text(dialog, IDCANCEL), L"Abbrechen");
        EXPECT_NE(Text(dialog, IDC_OTHER_QUESTION), kOtherQuestion);
        EXPECT_NE(Text(dialog, IDC_OTHER_QUESTION), L"");
    }, Answer::Cancel, IDOK);

    // The notice of a newer version has no German text.
    m_sandbox.Clear();
    InstallSame(L"9.0");
    RunWithDialog(L"", IDD_NEWER_VERSION, [](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDC_NEWER_NOTICE), kNewerNotice);
    }, Answer::Ok, IDCANCEL);

    // The package error stays English whatever the language.
    DeleteFileW((m_package.Path() + L"\\setup.ini").c_str());
    RunWithDialog(L"", IDD_PACKAGE_ERROR, [](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDC_PKGERR_MESSAGE), kPackageError);
    }, Answer::Ok, IDCANCEL);
}

// In this process: setup.ini lies next to the test program (copied there by the build).
TEST(LoadProductInfo, InstallLogOptionLeavesRemovalLogs) {
    CRegSandbox sandbox = MakeProductSandbox({kPackageCode});
    CPrivateTemp temp;
    InstallSameLine(L"1.0");
    const struct {
        const wchar_t* args;
        const std::wstring installLog;
    } cases[] = {
        {.args = L"/L C:\\logs\\install.txt", .installLog = L"C:\\logs\\install.txt"},
        {.args = L"/L /S", .installLog = temp.LogPath() + L".txt"},
    };
    for (const auto& c : cases) {
        CRunContext context;
        int shown = 0;
        context.m_actions.showDialog = [&shown](int, HINSTANCE, DWORD) { ++shown; return INT_PTR(2); };
        context.ParseCommandLine(c.args);
        ASSERT_EQ(context.LoadProductInfo(), 1);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(context.m_pInstallProductInfo->m_strProductCode, kPackageCode);
        EXPECT_EQ(context.m_pCurrentProductInfo->m_strMsiLogPath, c.installLog);
        ASSERT_EQ(context.m_pCurrentProductInfo->m_vecCurrentInstallProduct.size(), 1u);
        EXPECT_EQ(context.m_pCurrentProductInfo->m_vecCurrentInstallProduct[0]->strMsiLogPath,
                  temp.LogPath() + L".txt");
    }
}

// A rejected setup.ini in a silent run: where someone may see it, dialog 109 answers
// itself after the time limit; where nobody can, it is not shown. 1620 either way.
TEST(LoadProductInfo, PackageErrorNobodyAnswersEndsTheRun) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    CPrivateTemp temp;
    // The dialogs are the shipped program's resources.
    const HMODULE checker = LoadLibraryExW(zivo_test::ProgramPath(L"checker/Vetrago.exe").c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(checker, nullptr) << "Vetrago.exe is not built";
    const struct {
        bool stationVisible;
        const wchar_t* logLine;
    } cases[] = {
        {.stationVisible = true, .logLine = L"Dialog 109 closed itself after 1 s: taken as answer 2"},
        {.stationVisible = false, .logLine = L"Dialog 109 not shown, nobody can see it: taken as answer 2"},
    };
    for (const auto& c : cases) {
        DeleteFileW(temp.LogPath().c_str());
        CRunContext context;
        context.m_hInstance = checker;
        context.m_strSetupIniPath = temp.Path() + L"\\no-such-setup.ini";
        context.m_actions.stationVisible = [&c] { return c.stationVisible; };
        context.m_actions.dwUnattendedTimeoutMs = 1000;
        context.ParseCommandLine(L"/S");
        EXPECT_EQ(context.LoadProductInfo(), 0);
        context.Run();
        EXPECT_EQ(context.Finish(), static_cast<DWORD>(ERROR_INSTALL_PACKAGE_INVALID));
        EXPECT_EQ(temp.LogMessages(),
                  (std::vector<std::wstring>{L"Read ini failed",
                                             L"setup.ini is missing or cannot be read:" + context.m_strSetupIniPath,
                                             c.logLine,
                                             L"Run result: 1620 (setup.ini is missing or cannot be read)"}));
    }
    FreeLibrary(checker);
}

} // namespace
