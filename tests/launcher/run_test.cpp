// Whole runs of the launcher: packages made by ostrel-pack (the launcher_run_packages
// fixture builds them natively and signs one), started as the user or a management
// tool would, and as a local user attacks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "fnv_hash.h"
#include "handles.h"
#include "launcher_test_env.h"
#include "reg_sandbox.h"
#include "server_key.h"

namespace {

using launcher_test::LogMessages;
using launcher_test::PathExists;

const wchar_t kCaption[] = L"Vantelo\u00ae Zivozaro";
const wchar_t kAnotherInstance[] =
    L"Another installation is in progress. You must complete that installation before starting this one.";
const wchar_t kInstanceMutex[] = L"Global\\{E6F1A8C3-9B5D-4C27-8A4E-D3B7F0C2E915}";
constexpr DWORD kRunTimeoutMs = 60000;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), towlower);
    return text;
}

std::wstring FixturePath(const std::wstring& relative) {
    return zivo_test::BuildPath(L"tests/launcher/run_packages/" + relative);
}

// What the probe recorded: "key=value" lines.
struct ProbeRecord {
    std::multimap<std::wstring, std::wstring> values;
    std::wstring One(const std::wstring& key) const {
        const auto found = values.find(key);
        return found == values.end() ? L"" : found->second;
    }
    std::vector<std::wstring> All(const std::wstring& key) const {
        std::vector<std::wstring> all;
        for (auto [it, end] = values.equal_range(key); it != end; ++it) all.push_back(it->second);
        return all;
    }
    std::set<std::wstring> Files() const {
        const auto all = All(L"file");
        return {all.begin(), all.end()};
    }
    DWORD Pid(const std::wstring& key) const { return wcstoul(One(key).c_str(), nullptr, 10); }
    std::wstring Exe(const std::wstring& key) const {
        const std::wstring value = One(key);
        return Lower(value.substr(value.find(L' ') + 1));
    }
};

ProbeRecord ReadRecord(const std::wstring& path) {
    ProbeRecord record;
    const std::wstring text = zivo_test::ReadUtf16File(path);
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring line = text.substr(start, end - start);
        const size_t equals = line.find(L'=');
        record.values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return record;
}

// The payload as the probe lists it: "name size hash".
std::set<std::wstring> PayloadFiles() {
    std::set<std::wstring> files;
    for (const wchar_t* name : {L"run.bat", L"launch_probe.exe", L"setup.ini", L"data.bin", L"empty.txt"}) {
        const std::string bytes = zivo_test::ReadFileBytes(FixturePath(std::wstring(L"payload/") + name));
        wchar_t line[MAX_PATH] = {};
        swprintf(line, MAX_PATH, L"%ls %llu %016llx", name, static_cast<unsigned long long>(bytes.size()),
                 launcher_test::Fnv1a(launcher_test::kFnvStart,
                                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        files.insert(line);
    }
    return files;
}

bool ReadDword(const std::wstring& name, REGSAM view, DWORD& value) {
    DWORD size = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerKeyPath, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    const LONG result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

class LauncherRunTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PathExists(FixturePath(L"Zivo.exe")) && PathExists(FixturePath(L"Zivo-signed.exe")))
            << "The packages of the ctest fixture launcher_run_packages are missing (it needs the native "
               "ostrel-pack, openssl and osslsigncode): run these tests through ctest / scripts/test.sh.";
        SetEnvironmentVariableW(L"ZIVO_PROBE_RECORD", RecordPath().c_str());
        SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", nullptr);
    }

    std::wstring RecordPath() const { return m_temp.Inputs() + L"\\record.txt"; }

    // A copy of a fixture package under the name the run needs (the name may carry
    // a deployment code).
    std::wstring Package(const wchar_t* fixture, const std::wstring& name) const {
        const std::wstring path = m_temp.Inputs() + L"\\" + name;
        EXPECT_TRUE(CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE));
        return path;
    }

    // Runs to the end; the launcher's process id, 0 when it did not start or end.
    DWORD Run(const std::wstring& commandLine) {
        DeleteFileW(RecordPath().c_str());
        zivo_test::CChildProcess launcher;
        if (!launcher.Start(commandLine)) {
            ADD_FAILURE() << "the launcher did not start";
            return 0;
        }
        DWORD exitCode = 1;
        if (!launcher.Wait(kRunTimeoutMs, &exitCode)) {
            ADD_FAILURE() << "the launcher did not end";
            return 0;
        }
        EXPECT_EQ(exitCode, 0u) << "the launcher always exits with 0";
        return launcher.Id();
    }

    launcher_test::CPrivateTemp m_temp;
    CRegSandbox m_sandbox{{kServerKeyPath}};
};

TEST_F(LauncherRunTest, PackageModeRunsTheScriptInItsOwnFolderAndCleansUp) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    const DWORD pid = Run(Quoted(package));
    ASSERT_NE(pid, 0u);

    const ProbeRecord record = ReadRecord(RecordPath());
    EXPECT_EQ(record.One(L"cwd"), m_temp.UnpackDir());
    EXPECT_EQ(record.All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}));
    EXPECT_EQ(record.Exe(L"parent"), L"cmd.exe");
    EXPECT_EQ(record.Pid(L"grandparent"), pid);
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_FALSE(PathExists(m_temp.UnpackDir())) << "the working folder is deleted after the run";
    EXPECT_NE(zivo_test::ReadFileBytes(m_temp.LogPath() + L".txt").find("launch probe ran"), std::string::npos)
        << "the script's output lands beside the log";

    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const auto messages = LogMessages(m_temp.LogPath());
    ASSERT_EQ(messages.size(), 1u + 3u + 5u * 3u + 1u + 4u);
    EXPECT_TRUE(std::regex_match(messages[0], std::wregex(LR"(\[CUtility::OSInfo\] OS \d+\.\d+\(\d+\) .* x64:0)")))
        << "a 64-bit process is no WOW64 process";
    EXPECT_EQ(messages[1], L"[CUnPack::FindHeader] Name:" + package);
    EXPECT_EQ(messages[2], L"[CUnPack::FindHeader] Sign Size:0");
    EXPECT_EQ(messages[19], L"[CUnPack::UnPackFiles] UnPack total 5 files.");
    EXPECT_EQ(messages[20], L"[CUnPackFileApp::InitInstance] dir:" + m_temp.UnpackDir() + L"\\ file:" +
                                std::wstring(system) + L"\\cmd.exe param:/c run.bat > \"" + m_temp.LogPath() +
                                L".txt\"");
    EXPECT_TRUE(std::regex_match(messages[21], std::wregex(LR"(\[CUnPackFileApp::InitInstance\] execute succ 0x[0-9A-F]{8})")));
    EXPECT_TRUE(std::regex_match(messages[22], std::wregex(LR"(\[CUnPackFileApp::InitInstance\] execute wait pid:[1-9]\d*)")));
    EXPECT_EQ(messages[23], L"[CUnPackFileApp::InitInstance] execute done code:0");

    // The signed package, with one argument (which is ignored), into the same
    // temporary folder: the same files, and its lines after the first run's.
    const std::wstring signedPackage = Package(L"Zivo-signed.exe", L"Zivo-signed.exe");
    ASSERT_NE(Run(Quoted(signedPackage) + L" ignored-argument"), 0u);
    const ProbeRecord second = ReadRecord(RecordPath());
    EXPECT_EQ(second.All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}));
    EXPECT_EQ(second.Files(), PayloadFiles());
    EXPECT_FALSE(PathExists(m_temp.UnpackDir()));
    const auto both = LogMessages(m_temp.LogPath());
    ASSERT_EQ(both.size(), 2 * messages.size());
    EXPECT_TRUE(std::equal(messages.begin(), messages.end(), both.begin())) << "the first run's lines stay first";
    EXPECT_EQ(both[messages.size() + 1], L"[CUnPack::FindHeader] Name:" + signedPackage);
    EXPECT_TRUE(std::regex_match(both[messages.size() + 2], std::wregex(LR"(\[CUnPack::FindHeader\] Sign Size:[1-9]\d*)")));
    EXPECT_EQ(both.back(), L"[CUnPackFileApp::InitInstance] execute done code:0");
}

TEST_F(LauncherRunTest, CommandModeStartsTheNamedProgramAndStoresTheDeploymentCode) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo-ABCDEF123456eu.exe");
    const DWORD pid = Run(Quoted(package) + L"  launch_probe.exe   /x    /y  ");
    ASSERT_NE(pid, 0u);

    const ProbeRecord record = ReadRecord(RecordPath());
    EXPECT_EQ(record.One(L"cwd"), m_temp.UnpackDir());
    EXPECT_EQ(record.Pid(L"parent"), pid);
    EXPECT_EQ(record.All(L"arg"), (std::vector<std::wstring>{L"/x", L"/y"}));
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_FALSE(PathExists(m_temp.UnpackDir()));
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        L"[CUnPackFileApp::InitInstance] dir:" + m_temp.UnpackDir() +
                            L"\\ file:" + m_temp.UnpackDir() + L"\\launch_probe.exe param:/x  /y"),
              messages.end());

    std::wstring text;
    DWORD value = 7;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"DCode", text));
    EXPECT_EQ(text, L"ABCDEF123456EU");
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"CloudRegion", text));
    EXPECT_EQ(text, L"EU");
    struct DwordValue {
        const wchar_t* name;
        DWORD expected;
    };
    const DwordValue dwords[] = {
        {.name = L"Confirm_d", .expected = 1},
        {.name = L"CTVSMode", .expected = 1},
        {.name = L"CTVSLogin", .expected = 0},
    };
    for (const auto& dword : dwords) {
        EXPECT_TRUE(ReadDword(dword.name, KEY_WOW64_32KEY, value) && value == dword.expected) << dword.name;
    }
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_64KEY));
}

TEST_F(LauncherRunTest, ChildThatExitsWithTheStillActiveCodeEndsTheWait) {
    SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", L"259");
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    ASSERT_NE(Run(Quoted(package) + L" launch_probe.exe /z"), 0u);
    EXPECT_EQ(ReadRecord(RecordPath()).All(L"arg"), std::vector<std::wstring>{L"/z"});
    EXPECT_EQ(LogMessages(m_temp.LogPath()).back(), L"[CUnPackFileApp::InitInstance] execute done code:259");
    EXPECT_FALSE(PathExists(m_temp.UnpackDir()));
}

TEST_F(LauncherRunTest, SecondInstanceIsRefusedWithAMessageBox) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    // This process holds the instance mutex, as a running launcher would.
    const zivo::CHandle running(CreateMutexW(nullptr, FALSE, kInstanceMutex));
    ASSERT_TRUE(running);
    ASSERT_EQ(GetLastError(), 0u) << "another launcher is running on this machine";

    zivo_test::CChildProcess launcher;
    ASSERT_TRUE(launcher.Start(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))));
    const HWND box = zivo_test::WaitForAnyDialog(launcher.Id());
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(zivo_test::WindowText(box), kCaption);
    const auto texts = zivo_test::ControlTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kAnotherInstance), texts.end());
    EXPECT_TRUE(zivo_test::ClickButton(box, IDOK));
    DWORD exitCode = 1;
    ASSERT_TRUE(launcher.Wait(kRunTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(PathExists(m_temp.UnpackDir())) << "nothing is extracted";
    EXPECT_FALSE(PathExists(m_temp.LogPath())) << "nothing is logged";
}

TEST_F(LauncherRunTest, LeftOverFolderInUseGivesWayToAFreshFolder) {
    ASSERT_TRUE(CreateDirectoryW(m_temp.UnpackDir().c_str(), nullptr));
    const std::wstring planted = m_temp.UnpackDir() + L"\\run.bat";
    launcher_test::WriteBytes(planted, std::string("planted.exe"));
    // Held by another process: the left-over folder can be neither removed nor moved.
    zivo::CHandle held(CreateFileW(m_temp.UnpackDir().c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    const DWORD pid = Run(Quoted(Package(L"Zivo.exe", L"Zivo.exe")));
    ASSERT_NE(pid, 0u);
    held.Reset();
    const std::wstring fresh = m_temp.UnpackDir() + L"." + std::to_wstring(pid) + L".0";
    const ProbeRecord record = ReadRecord(RecordPath());
    EXPECT_EQ(record.One(L"cwd"), fresh);
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_FALSE(PathExists(fresh)) << "the fresh folder is deleted after the run";
    EXPECT_EQ(zivo_test::ReadFileBytes(planted), "planted.exe");
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        L"[CUnPack::GetUnPackDir] The working folder cannot be made afresh, a fresh one is used:" + fresh +
                            L"\\"),
              messages.end());
}

// Starts the launcher as its debugger, so that it stops at its first debug output,
// which is its first log line; onFirstLine acts while it stands there.
DWORD RunHeldAtFirstLine(const std::wstring& commandLine, const std::function<void()>& onFirstLine) {
    std::wstring buffer = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &startup, &info)) {
        ADD_FAILURE() << "the launcher did not start";
        return 0;
    }
    zivo::CHandle process(info.hProcess), thread(info.hThread);
    bool held = false;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, kRunTimeoutMs)) {
            ADD_FAILURE() << "the launcher did not end";
            TerminateProcess(process.Get(), 1);
            return 0;
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            if (!held) onFirstLine();
            held = true;
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    EXPECT_TRUE(held) << "the launcher wrote no debug output";
    return info.dwProcessId;
}

TEST_F(LauncherRunTest, PackageSwappedAfterStartIsNotWhatRuns) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    const std::wstring other = Package(L"Zivo-other.exe", L"Zivo-other.exe");
    BOOL renamed = TRUE;
    ASSERT_NE(RunHeldAtFirstLine(Quoted(package), [&] {
                  // A user renames the running package and puts another under its name.
                  renamed = MoveFileW(package.c_str(), (package + L".renamed").c_str());
                  if (renamed) CopyFileW(other.c_str(), package.c_str(), FALSE);
              }),
              0u);
    EXPECT_FALSE(renamed) << "the running package could be renamed";
    EXPECT_EQ(ReadRecord(RecordPath()).All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}))
        << "the payload of another file ran";
}

TEST_F(LauncherRunTest, CommandModeNeverRunsAProgramFromThePackageOrCurrentFolder) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    // The package's folder is also the current folder of the run.
    ASSERT_TRUE(CopyFileW(FixturePath(L"payload/launch_probe.exe").c_str(), (m_temp.Inputs() + L"\\planted.exe").c_str(),
                          FALSE));
    DeleteFileW(RecordPath().c_str());
    const zivo_test::RunResult result = zivo_test::RunAndWait(Quoted(package) + L" planted.exe x", m_temp.Inputs());
    ASSERT_TRUE(result.started && result.finished);
    EXPECT_FALSE(PathExists(RecordPath())) << "planted.exe ran: " << testing::PrintToString(ReadRecord(RecordPath()).values);
    EXPECT_EQ(LogMessages(m_temp.LogPath()).back(),
              L"[CUnPackFileApp::InitInstance] Neither the package nor the system folder holds planted.exe, nothing is "
              L"started.");
    EXPECT_FALSE(PathExists(m_temp.UnpackDir()));
}

TEST_F(LauncherRunTest, LogAndScriptOutputAreNotWrittenThroughSecondNames) {
    const std::wstring logVictim = m_temp.Inputs() + L"\\log-victim.txt";
    const std::wstring outputVictim = m_temp.Inputs() + L"\\output-victim.txt";
    launcher_test::WriteBytes(logVictim, std::string("log victim"));
    launcher_test::WriteBytes(outputVictim, std::string("output victim"));
    ASSERT_TRUE(CreateHardLinkW(m_temp.LogPath().c_str(), logVictim.c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW((m_temp.LogPath() + L".txt").c_str(), outputVictim.c_str(), nullptr));
    ASSERT_NE(Run(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))), 0u);
    EXPECT_EQ(zivo_test::ReadFileBytes(logVictim), "log victim");
    EXPECT_EQ(zivo_test::ReadFileBytes(outputVictim), "output victim");
    EXPECT_EQ(LogMessages(m_temp.LogPath()).back(), L"[CUnPackFileApp::InitInstance] execute done code:0");
    EXPECT_NE(zivo_test::ReadFileBytes(m_temp.LogPath() + L".txt").find("launch probe ran"), std::string::npos);
}

TEST_F(LauncherRunTest, DamagedPackageStartsNothing) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    // A download cut short.
    const std::string bytes = zivo_test::ReadFileBytes(package);
    launcher_test::WriteBytes(package, bytes.substr(0, bytes.size() - 100000));
    ASSERT_NE(Run(Quoted(package)), 0u);
    EXPECT_FALSE(PathExists(RecordPath()));
    EXPECT_FALSE(PathExists(m_temp.UnpackDir()));
    EXPECT_EQ(LogMessages(m_temp.LogPath()).back(), L"[CUnPackFileApp::InitInstance] The package is damaged, nothing is started.");
}

} // namespace
