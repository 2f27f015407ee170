// Whole runs of the launcher: packages made by ostrel-pack (the launcher_run_packages
// fixture builds them natively and signs one), started as the user or a management
// tool would, and as a local user attacks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "app.h"
#include "fnv_hash.h"
#include "handles.h"
#include "launcher_test_env.h"
#include "notice_box.h"
#include "reg_sandbox.h"
#include "server_key.h"

namespace {

using launcher_test::LogMessages;
using launcher_test::PathExists;

// The caption of every message box the launcher shows; box checks compare the window text with it
// exactly.
const wchar_t kCaption[] = L"Vantelo\u00ae Zivozaro";
// The text of the box a launcher shows when another one already holds the instance mutex.
const wchar_t kAnotherInstance[] =
    L"Another installation is in progress. You must complete that installation before starting this one.";
// The limit for one launcher run: Run's wait, each wait for a debug event, and WaitForPath's
// polling all use it.
constexpr DWORD kRunTimeoutMs = 60000;

// Adds quotes without escaping any inside them, so a path that holds a space stays one argument on
// a command line.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Lowercases one character at a time with towlower, so Exe can compare image names whatever their
// case.
std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), towlower);
    return text;
}

std::wstring FixturePath(const std::wstring& relative) {
    return launcher_test::RunPackagePath(relative);
}

// The command interpreter the launcher starts: the system's own, which a 32-bit
// launcher on 64-bit Windows reaches through sysnative (System32 would be redirected).
std::wstring CommandInterpreter() {
    wchar_t folder[MAX_PATH] = {};
    // For a 32-bit test build the launcher under test is 32-bit too, so the expected interpreter
    // is reached through sysnative in the system's Windows folder rather than the per-user one.
    if (zivo_test::ProgramBits() == 32) {
        GetSystemWindowsDirectoryW(folder, MAX_PATH);
        return std::wstring(folder) + L"\\sysnative\\cmd.exe";
    }
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\cmd.exe";
}

// What the probe recorded: "key=value" lines.
struct ProbeRecord {
    // Keys repeat (one "arg" or "file" line each), hence a multimap; values of equal keys keep the
    // order in which they were inserted, so All returns arguments in the probe's order.
    std::multimap<std::wstring, std::wstring> values;
    // The first value of the key, or empty when the probe wrote none: an empty value and a missing
    // key look the same.
    std::wstring One(const std::wstring& key) const {
        const auto found = values.find(key);
        return found == values.end() ? L"" : found->second;
    }
    std::vector<std::wstring> All(const std::wstring& key) const {
        std::vector<std::wstring> all;
        for (auto [it, end] = values.equal_range(key); it != end; ++it) all.push_back(it->second);
        return all;
    }
    // A set drops order and duplicates, so the listing compares with PayloadFiles however the
    // probe walked the folder.
    std::set<std::wstring> Files() const {
        const auto all = All(L"file");
        return {all.begin(), all.end()};
    }
    // Parses the value's leading decimal digits; a missing key gives 0, which Run also returns for
    // a failed run.
    DWORD Pid(const std::wstring& key) const { return wcstoul(One(key).c_str(), nullptr, 10); }
    std::wstring Exe(const std::wstring& key) const {
        const std::wstring value = One(key);
        // The value is a process id, a space and an image name; only the part after the first
        // space is kept, lowercased, so "1234 CMD.EXE" gives "cmd.exe". With no space, find gives
        // npos, and npos + 1 wraps to 0, keeping the whole value.
        return Lower(value.substr(value.find(L' ') + 1));
    }
};

// Reads the probe's UTF-16 record into a multimap, one "key=value" line at a time.
ProbeRecord ReadRecord(const std::wstring& path) {
    ProbeRecord record;
    const std::wstring text = zivo_test::ReadUtf16File(path);
    size_t start = 0;
    // Only text ended by a line feed is read: anything after the last line feed, such as a
    // half-written last line, is dropped.
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring line = text.substr(start, end - start);
        const size_t equals = line.find(L'=');
        // A line without '=' has find return npos, so both the key and the value become the whole
        // line.
        record.values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return record;
}

// The payload as the probe lists it: "name size hash".
std::set<std::wstring> PayloadFiles() {
    // Rebuilds, from the fixture's payload folder, the line the probe writes for each file, so the
    // two sets can be compared whole.
    std::set<std::wstring> files;
    for (const wchar_t* name : {L"run.bat", L"launch_probe.exe", L"setup.ini", L"data.bin", L"empty.txt"}) {
        const std::string bytes = zivo_test::ReadFileBytes(FixturePath(std::wstring(L"payload/") + name));
        wchar_t line[MAX_PATH] = {};
        // Name, decimal size and the 64-bit FNV-1a hash of the bytes as 16 zero-padded lowercase
        // hex digits.
        swprintf(line, MAX_PATH, L"%ls %llu %016llx", name, static_cast<unsigned long long>(bytes.size()),
                 launcher_test::Fnv1a(launcher_test::kFnvStart,
                                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        files.insert(line);
    }
    return files;
}

// Reads a DWORD value of the server key under HKLM in the given registry view; false when the key
// cannot be opened or the value cannot be read into four bytes. The key is closed on both paths.
bool ReadDword(const std::wstring& name, REGSAM view, DWORD& value) {
    DWORD size = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerKeyPath, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    const LONG result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// The working folders a launcher log names, in its "dir:" and "UnPack file name:"
// lines, without the trailing backslash.
std::set<std::wstring> WorkingFoldersNamedIn(const std::wstring& log) {
    static const std::wregex dirLine(LR"(\[CUnPackFileApp::InitInstance\] dir:(.*)\\ file:.*)");
    static const std::wregex fileLine(LR"(\[CUnPack::UnPackFiles\] \(\d+/\d+\)UnPack file name:(.*)\\[^\\]* \(\d+\))");
    std::set<std::wstring> folders;
    for (const auto& message : LogMessages(log)) {
        std::wsmatch match;
        // regex_match must cover the whole message, so a line that only holds such text somewhere
        // inside does not count.
        if (std::regex_match(message, match, dirLine) || std::regex_match(message, match, fileLine))
            folders.insert(match[1].str());
    }
    return folders;
}

// Where the launcher makes its working folders: "unpack." and 32 hex digits in the
// system's temporary folder (the Windows folder's SystemTemp or Temp), never the
// user's.
bool IsSystemWorkingFolder(const std::wstring& path) {
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // Backslashes and dots of the Windows folder are escaped so the path matches literally inside
    // the pattern: "C:\Windows" becomes "C:\\Windows".
    const std::wstring prefix = std::regex_replace(std::wstring(windows), std::wregex(LR"([\\.])"), L"\\$&");
    // The whole path must match, case-insensitively: a trailing backslash, another folder or a
    // name of other length fails.
    return std::regex_match(path, std::wregex(prefix + LR"(\\(SystemTemp|Temp)\\unpack\.[0-9a-f]{32})", std::regex::icase));
}

// Every working folder the log names is the system's kind and is gone; false when
// the log names none.
bool WorkingFoldersGone(const std::wstring& log) {
    // Each folder is checked with EXPECT, so every offender is reported in one run, not just the
    // first.
    const std::set<std::wstring> folders = WorkingFoldersNamedIn(log);
    for (const auto& folder : folders) {
        EXPECT_TRUE(IsSystemWorkingFolder(folder)) << testing::PrintToString(folder);
        EXPECT_FALSE(PathExists(folder)) << testing::PrintToString(folder) << " is left behind";
    }
    // The result only says whether the log named any folder; callers that expect a run to stop
    // before unpacking check that it is false.
    return !folders.empty();
}

// Each test gets its own temporary folder for the launcher's log and inputs, and a registry
// sandbox built over the server key, both set up before SetUp and taken down after the test.
class LauncherRunTest : public testing::Test {
protected:
    void SetUp() override {
        // Stops the test at once when the fixture's packages were not built, instead of failing
        // each check later.
        ASSERT_TRUE(PathExists(FixturePath(L"Zivo.exe")) && PathExists(FixturePath(L"Zivo-signed.exe")))
            << "The packages of the ctest fixture launcher_run_packages are missing (it needs the native "
               "ostrel-pack, openssl and osslsigncode): run these tests through ctest / scripts/test.sh.";
        // Children started from this process inherit its environment, so the probe learns where to
        // write its record, and variables that an earlier test set for the probe are cleared.
        SetEnvironmentVariableW(L"ZIVO_PROBE_RECORD", RecordPath().c_str());
        SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", nullptr);
        SetEnvironmentVariableW(L"ZIVO_PROBE_WAIT_FOR", nullptr);
    }

    std::wstring RecordPath() const { return m_temp.Inputs() + L"\\record.txt"; }

    // A copy of a fixture package under the name the run needs (the name may carry
    // a deployment code).
    std::wstring Package(const wchar_t* fixture, const std::wstring& name) const {
        // FALSE lets the copy overwrite a file of that name, so a test can reuse a name across
        // cases; a failed copy is reported, but the path is still returned.
        const std::wstring path = m_temp.Inputs() + L"\\" + name;
        EXPECT_TRUE(CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE));
        return path;
    }

    // Runs to the end and checks the launcher's exit code; the launcher's process id,
    // 0 when it did not start or end.
    DWORD Run(const std::wstring& commandLine, DWORD expectedExitCode = 0) {
        // The old record is deleted first, so the record a test reads afterwards can only be this
        // run's.
        DeleteFileW(RecordPath().c_str());
        zivo_test::CChildProcess launcher;
        if (!launcher.Start(commandLine)) {
            ADD_FAILURE() << "the launcher did not start";
            return 0;
        }
        DWORD exitCode = 1;
        // A run that does not end within the limit is reported and gives 0, like one that never
        // started; the exit code is checked only for runs that ended.
        if (!launcher.Wait(kRunTimeoutMs, &exitCode)) {
            ADD_FAILURE() << "the launcher did not end";
            return 0;
        }
        EXPECT_EQ(exitCode, expectedExitCode) << "the launcher's exit code";
        return launcher.Id();
    }

    launcher_test::CPrivateTemp m_temp;
    CRegSandbox m_sandbox{{kServerKeyPath}};
};

// Package mode: the payload is unpacked into a fresh folder, cmd.exe runs its script there, and
// the folder is removed after the run.
TEST_F(LauncherRunTest, PackageModeRunsTheScriptInItsOwnFolderAndCleansUp) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    const DWORD pid = Run(Quoted(package));
    ASSERT_NE(pid, 0u);

    const ProbeRecord record = ReadRecord(RecordPath());
    const std::wstring dir = record.One(L"cwd");
    EXPECT_TRUE(IsSystemWorkingFolder(dir)) << testing::PrintToString(dir);
    // The script in the fixture starts the probe with two arguments, the second one holding a
    // space.
    EXPECT_EQ(record.All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}));
    // The probe's parent is the interpreter, and the interpreter's parent is the launcher, whose
    // id Run returned.
    EXPECT_EQ(record.Exe(L"parent"), L"cmd.exe");
    EXPECT_EQ(record.Pid(L"grandparent"), pid);
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_FALSE(PathExists(dir)) << "the working folder is deleted after the run";
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
    // The working folder lies under the Windows folder, so none may appear in the user's temporary
    // folder.
    EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{}) << "nothing in the user's temporary folder";
    EXPECT_NE(zivo_test::ReadFileBytes(m_temp.LogPath() + L".txt").find("launch probe ran"), std::string::npos)
        << "the script's output lands beside the log";

    const auto messages = LogMessages(m_temp.LogPath());
    // One OS line, three before the entries (name, signature size and one more), three per entry
    // for five entries, the total, four execution lines and the exit code line: 25 lines, the
    // total at index 19.
    ASSERT_EQ(messages.size(), 1u + 3u + 5u * 3u + 1u + 4u + 1u);
    // The 32-bit launcher runs under WOW64 on this 64-bit system; a 64-bit one does not.
    const std::wstring wow64 = zivo_test::ProgramBits() == 32 ? L"1" : L"0";
    // The OS line ends in x64: and 1 or 0, according to whether the launcher runs under WOW64.
    EXPECT_TRUE(std::regex_match(messages[0], std::wregex(LR"(\[CUtility::OSInfo\] OS \d+\.\d+\(\d+\) .* x64:)" + wow64)))
        << messages[0];
    EXPECT_EQ(messages[1], L"[CUnPack::FindHeader] Name:" + package);
    // Zero because this package is unsigned; the signed one below gives a positive size.
    EXPECT_EQ(messages[2], L"[CUnPack::FindHeader] Sign Size:0");
    EXPECT_EQ(messages[19], L"[CUnPack::UnPackFiles] UnPack total 5 files.");
    // /d keeps cmd.exe from running AutoRun commands; the script's standard output goes to the
    // log's name plus ".txt" and its error output is joined to it by 2>&1.
    EXPECT_EQ(messages[20], L"[CUnPackFileApp::InitInstance] dir:" + dir + L"\\ file:" +
                                CommandInterpreter() + L" param:/d /c run.bat > \"" + m_temp.LogPath() +
                                L".txt\" 2>&1");
    // The started process's handle value, logged as eight uppercase hex digits.
    EXPECT_TRUE(std::regex_match(messages[21], std::wregex(LR"(\[CUnPackFileApp::InitInstance\] execute succ 0x[0-9A-F]{8})")));
    EXPECT_TRUE(std::regex_match(messages[22], std::wregex(LR"(\[CUnPackFileApp::InitInstance\] execute wait pid:[1-9]\d*)")));
    EXPECT_EQ(messages[23], L"[CUnPackFileApp::InitInstance] execute done code:0");
    EXPECT_EQ(messages[24], L"[CUnPackFileApp::InitInstance] exit code:0");

    // The signed package, with one argument (which is ignored), into the same
    // temporary folder: the same files, and its lines after the first run's.
    const std::wstring signedPackage = Package(L"Zivo-signed.exe", L"Zivo-signed.exe");
    // The extra word is logged as ignored and the run goes on as a package run.
    ASSERT_NE(Run(Quoted(signedPackage) + L" ignored-argument"), 0u);
    const ProbeRecord second = ReadRecord(RecordPath());
    EXPECT_EQ(second.All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}));
    EXPECT_EQ(second.Files(), PayloadFiles());
    EXPECT_TRUE(IsSystemWorkingFolder(second.One(L"cwd")));
    // Each run picks a new working folder name, so the second run's folder differs from the
    // first's.
    EXPECT_NE(second.One(L"cwd"), dir) << "a name anyone could foresee";
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
    const auto both = LogMessages(m_temp.LogPath());
    // The second run writes as many lines as the first, plus the line about the ignored argument.
    ASSERT_EQ(both.size(), 2 * messages.size() + 1);
    EXPECT_TRUE(std::equal(messages.begin(), messages.end(), both.begin())) << "the first run's lines stay first";
    EXPECT_EQ(std::count(both.begin(), both.end(),
                         L"[CUnPackFileApp::InitInstance] The argument \"ignored-argument\" is no switch and names "
                         L"no program: it is ignored."),
              1);
    // The second package's name and its positive signature size follow the first line of the
    // second run.
    EXPECT_EQ(both[messages.size() + 1], L"[CUnPack::FindHeader] Name:" + signedPackage);
    EXPECT_TRUE(std::regex_match(both[messages.size() + 2], std::wregex(LR"(\[CUnPack::FindHeader\] Sign Size:[1-9]\d*)")));
    EXPECT_EQ(both[both.size() - 2], L"[CUnPackFileApp::InitInstance] execute done code:0");
    EXPECT_EQ(both.back(), L"[CUnPackFileApp::InitInstance] exit code:0");
}

// Command mode: the words after the package path name a program from the payload, which runs with
// the rest as its arguments, and the code in the package's name is stored.
TEST_F(LauncherRunTest, CommandModeStartsTheNamedProgramAndStoresTheDeploymentCode) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo-ABCDEF123456eu.exe");
    // The run of spaces between words tests how the launcher splits and rejoins the command line;
    // the logged parameters below show its spacing.
    const DWORD pid = Run(Quoted(package) + L"  launch_probe.exe   /x    /y  ");
    ASSERT_NE(pid, 0u);

    const ProbeRecord record = ReadRecord(RecordPath());
    const std::wstring dir = record.One(L"cwd");
    EXPECT_TRUE(IsSystemWorkingFolder(dir)) << testing::PrintToString(dir);
    EXPECT_EQ(record.Pid(L"parent"), pid);
    EXPECT_EQ(record.All(L"arg"), (std::vector<std::wstring>{L"/x", L"/y"}));
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        L"[CUnPackFileApp::InitInstance] dir:" + dir + L"\\ file:" + dir +
                            L"\\launch_probe.exe param:/x  /y"),
              messages.end());

    std::wstring text;
    // Starts at a value none of the checks expects, so a read that leaves it alone cannot pass.
    DWORD value = 7;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"DCode", text));
    // The code in the name, "ABCDEF123456eu", is stored uppercased, and its last two letters are
    // stored on their own as the region.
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
    // The values go to the 32-bit registry view alone: the 64-bit view has no server key at all.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_64KEY));
}

TEST_F(LauncherRunTest, ChildThatExitsWithTheStillActiveCodeEndsTheWait) {
    // 259 is STILL_ACTIVE, which GetExitCodeProcess also reports for a process that is still
    // running; the launcher must end its wait on the process's end and pass 259 on as its own
    // code.
    SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", L"259");
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    ASSERT_NE(Run(Quoted(package) + L" launch_probe.exe /z", 259), 0u);
    EXPECT_EQ(ReadRecord(RecordPath()).All(L"arg"), std::vector<std::wstring>{L"/z"});
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_EQ(messages[messages.size() - 2], L"[CUnPackFileApp::InitInstance] execute done code:259");
    EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:259");
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
}

// A second launcher started while the instance mutex is held shows a box, logs nothing and exits
// with ERROR_INSTALL_ALREADY_RUNNING.
TEST_F(LauncherRunTest, SecondInstanceIsRefusedWithAMessageBox) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    // This process holds the instance mutex, as a running launcher would.
    const zivo::CHandle running(CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    ASSERT_TRUE(running);
    // CreateMutexW reports ERROR_ALREADY_EXISTS when the named mutex already exists, meaning a
    // real launcher is running and the test cannot hold the mutex itself.
    ASSERT_EQ(GetLastError(), 0u) << "another launcher is running on this machine";

    zivo_test::CChildProcess launcher;
    ASSERT_TRUE(launcher.Start(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))));
    const HWND box = zivo_test::WaitForAnyDialog(launcher.Id());
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(zivo_test::WindowText(box), kCaption);
    const auto texts = zivo_test::ControlTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kAnotherInstance), texts.end());
    // Nobody else answers the box: the run ends only after OK is pressed here.
    EXPECT_TRUE(zivo_test::ClickButton(box, IDOK));
    DWORD exitCode = 1;
    ASSERT_TRUE(launcher.Wait(kRunTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
    // Every entry written is logged: without a log nothing was extracted.
    EXPECT_FALSE(PathExists(m_temp.LogPath())) << "nothing is logged";
}

TEST_F(LauncherRunTest, FolderHeldAtTheEarlierFixedNameIsNeverUsed) {
    // A user prepares "unpack" in the temporary folder, where earlier launchers
    // unpacked, with a script of their own, and holds it.
    const std::wstring userFolder = m_temp.Path() + L"\\unpack";
    ASSERT_TRUE(CreateDirectoryW(userFolder.c_str(), nullptr));
    const std::wstring planted = userFolder + L"\\run.bat";
    launcher_test::WriteBytes(planted, std::string("planted.exe"));
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; without FILE_SHARE_DELETE in the
    // share mode, nobody can delete or rename the folder while the handle is open.
    zivo::CHandle held(CreateFileW(userFolder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    ASSERT_NE(Run(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))), 0u);
    // The folder is released before the record is read; the checks below do not need it held.
    held.Reset();
    const ProbeRecord record = ReadRecord(RecordPath());
    EXPECT_TRUE(IsSystemWorkingFolder(record.One(L"cwd"))) << testing::PrintToString(record.One(L"cwd"));
    EXPECT_EQ(record.All(L"arg"), (std::vector<std::wstring>{L"from-script", L"two words"}));
    EXPECT_EQ(record.Files(), PayloadFiles());
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
    // The script the user left in the folder still holds what was written, so the launcher neither
    // used nor overwrote it.
    EXPECT_EQ(zivo_test::ReadFileBytes(planted), "planted.exe");
}

// What a test does while the launcher stands still under its debugger.
struct DebuggerHooks {
    // Before the launcher's first instruction; its process id.
    std::function<void(DWORD)> onStart = [](DWORD) {};
    // At each debug output, which is a log line.
    std::function<void(const std::wstring&)> onLine = [](const std::wstring&) {};
};

struct DebuggedRun {
    DWORD pid = 0;  // 0: it did not start or end
    DWORD exitCode = 0;
    // The number of debug outputs seen, each a log line of the launcher.
    int lines = 0;
};

// Reads the text of one debug output from the launcher's memory while the launcher is stopped at
// it.
std::wstring DebugText(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const size_t unitBytes = info.fUnicode ? sizeof(wchar_t) : 1;
    // The buffer is the reported length times the size of one unit: two bytes per character for
    // wide text, one byte for narrow.
    std::string bytes(static_cast<size_t>(info.nDebugStringLength) * unitBytes, '\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read)) return L"";
    // The read may give fewer bytes than asked; the text is built from those alone, wide text
    // taking half as many characters.
    bytes.resize(read);
    std::wstring text = info.fUnicode ? std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2)
                                      : std::wstring(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == L'\0' || text.back() == L'\n')) text.pop_back();
    return text;
}

// Starts the launcher as its debugger, so that it stops at its start and at each of
// its debug outputs (its log lines); the hooks act while it stands there.
DebuggedRun RunUnderDebugger(const std::wstring& commandLine, const DebuggerHooks& hooks) {
    DebuggedRun run;
    std::wstring buffer = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // DEBUG_ONLY_THIS_PROCESS makes this thread the debugger of the launcher alone, not of the
    // processes it starts, so the interpreter and the probe run without stopping; debug events
    // come only to this thread.
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &startup, &info)) {
        ADD_FAILURE() << "the launcher did not start";
        return run;
    }
    zivo::CHandle process(info.hProcess), thread(info.hThread);
    for (;;) {
        DEBUG_EVENT event = {};
        // With no event within the limit the launcher is ended, and the run gives pid 0.
        if (!WaitForDebugEvent(&event, kRunTimeoutMs)) {
            ADD_FAILURE() << "the launcher did not end";
            TerminateProcess(process.Get(), 1);
            return run;
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger is handed an open handle to the image and each DLL; closing them keeps
            // this process from holding the launcher's files.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            // The launcher stays stopped until ContinueDebugEvent, so what onStart does happens
            // before its first instruction.
            hooks.onStart(info.dwProcessId);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            ++run.lines;
            // The launcher is stopped at the output, so what onLine does happens before anything
            // that follows the line.
            hooks.onLine(DebugText(process.Get(), event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is continued as handled; any other exception is handed
            // back, so the launcher handles it, or ends, as it would with no debugger.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = event.u.ExitProcess.dwExitCode;
            break;
        default:
            break;
        }
        // The exit event is continued too, and the loop ends after it.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    // Set only when the launcher ended, so pid 0 means it did not start or did not end.
    run.pid = info.dwProcessId;
    return run;
}

// While the launcher runs, a user tries to rename the package file and put another package under
// its name.
TEST_F(LauncherRunTest, PackageSwappedAfterStartIsNotWhatRuns) {
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    const std::wstring other = Package(L"Zivo-other.exe", L"Zivo-other.exe");
    BOOL renamed = TRUE;
    bool acted = false;
    DebuggerHooks hooks;
    // At the first log line the launcher has opened its package, since the line comes from the
    // launcher's run.
    hooks.onLine = [&](const std::wstring&) {
        // At the first log line a user renames the running package and puts another
        // under its name.
        if (acted) return;
        acted = true;
        renamed = MoveFileW(package.c_str(), (package + L".renamed").c_str());
        if (renamed) CopyFileW(other.c_str(), package.c_str(), FALSE);
    };
    const DebuggedRun run = RunUnderDebugger(Quoted(package), hooks);
    ASSERT_NE(run.pid, 0u);
    EXPECT_GT(run.lines, 0) << "the launcher wrote no debug output";
    EXPECT_EQ(run.exitCode, 0u);
    // The rename must be refused, so no other file can take the package's name while it runs; the
    // record shows the original payload's script ran.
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
    // The package's folder is the run's current folder, so a lookup of the bare name there would
    // find the copy of the probe.
    const zivo_test::RunResult result = zivo_test::RunAndWait(Quoted(package) + L" planted.exe x", m_temp.Inputs());
    ASSERT_TRUE(result.started && result.finished);
    // ERROR_FILE_NOT_FOUND is 2, the code the last log line gives.
    EXPECT_EQ(result.exitCode, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The text after << is built only when the check fails, so the record is read only when
    // planted.exe did run.
    EXPECT_FALSE(PathExists(RecordPath())) << "planted.exe ran: " << testing::PrintToString(ReadRecord(RecordPath()).values);
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_EQ(messages[messages.size() - 2],
              L"[CUnPackFileApp::InitInstance] Neither the package nor the system folder holds planted.exe, nothing is "
              L"started.");
    EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:2");
    EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
}

// A second name of another file at the log's or the output's name is replaced; a
// host link (which the system resolves, as Windows resolves a link opened without
// the reparse flag) is left as it is, and the run writes fresh names beside it.
TEST_F(LauncherRunTest, LogAndScriptOutputAreNotWrittenThroughSecondNamesOrLinks) {
    // Each case builds a second name or a link at both the log's and the output's name before the
    // run.
    for (const bool hostLinks : {false, true}) {
        SCOPED_TRACE(hostLinks ? "host links" : "hard links");
        const std::wstring logVictim = m_temp.Inputs() + L"\\log-victim.txt";
        const std::wstring outputVictim = m_temp.Inputs() + L"\\output-victim.txt";
        const std::wstring log = m_temp.LogPath(), output = m_temp.LogPath() + L".txt";
        // Leftovers of the earlier case are removed first, so the second names and links can be
        // made.
        DeleteFileW(log.c_str());
        DeleteFileW(output.c_str());
        launcher_test::WriteBytes(logVictim, std::string("log victim"));
        launcher_test::WriteBytes(outputVictim, std::string("output victim"));
        if (hostLinks) {
            ASSERT_TRUE(zivo_test::MakeUnixSymlink(logVictim, log));
            ASSERT_TRUE(zivo_test::MakeUnixSymlink(outputVictim, output));
        } else {
            ASSERT_TRUE(CreateHardLinkW(log.c_str(), logVictim.c_str(), nullptr));
            ASSERT_TRUE(CreateHardLinkW(output.c_str(), outputVictim.c_str(), nullptr));
        }
        const DWORD pid = Run(Quoted(Package(L"Zivo.exe", L"Zivo.exe")));
        ASSERT_NE(pid, 0u);
        // The links are removed before the checks, so the victims are read at their own names and
        // the folder listing holds only what the run wrote.
        if (hostLinks) {
            zivo_test::RemoveUnixSymlink(log);
            zivo_test::RemoveUnixSymlink(output);
        }
        EXPECT_EQ(zivo_test::ReadFileBytes(logVictim), "log victim");
        EXPECT_EQ(zivo_test::ReadFileBytes(outputVictim), "output victim");
        std::wstring writtenLog = log, writtenOutput = output;
        for (const auto& name : zivo_test::FilesIn(m_temp.Path())) {
            // A fresh name begins with "unpack." or "unpack.log." followed by the launcher's
            // process id and a dash; rfind at position 0 tests that prefix.
            if (name.rfind(L"unpack." + std::to_wstring(pid) + L"-", 0) == 0) writtenLog = m_temp.Path() + L"\\" + name;
            if (name.rfind(L"unpack.log." + std::to_wstring(pid) + L"-", 0) == 0)
                writtenOutput = m_temp.Path() + L"\\" + name;
        }
        // Fresh names appear only with host links; a hard-link name is replaced, so the usual
        // names hold the run's writing.
        EXPECT_EQ(writtenLog != log, hostLinks);
        EXPECT_EQ(writtenOutput != output, hostLinks);
        const auto messages = LogMessages(writtenLog);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], L"[CUnPackFileApp::InitInstance] execute done code:0");
        EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:0");
        EXPECT_NE(zivo_test::ReadFileBytes(writtenOutput).find("launch probe ran"), std::string::npos);
    }
}

// /? and /help (either prefix, any case) show how to call the package: in the log
// and, unless silent, in a box; nothing is unpacked or run, and the code says that
// the command line was not one to act on.
TEST_F(LauncherRunTest, UsageIsShownAndNothingIsUnpacked) {
    // /? and /help show usage: the one case not asked to be silent shows a box.
    ASSERT_TRUE(zivo_test::HaveDisplay());
    struct Case {
        const wchar_t* switches;
        bool box;
    };
    // "-h -s" asks for usage and silence together, so it shows no box.
    for (const Case& c : {Case{L"/S /?", false}, Case{L"-HELP", true}, Case{L"/S --help", false}, Case{L"-h -s", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.switches)));
        DeleteFileW(m_temp.LogPath().c_str());
        DeleteFileW(RecordPath().c_str());
        zivo_test::CChildProcess launcher;
        ASSERT_TRUE(launcher.Start(Quoted(Package(L"Zivo.exe", L"Zivo.exe")) + L" " + c.switches));
        if (c.box) {
            const HWND box = zivo_test::WaitForAnyDialog(launcher.Id());
            ASSERT_NE(box, nullptr) << "no usage box";
            EXPECT_EQ(zivo_test::WindowText(box), kCaption);
            EXPECT_TRUE(zivo_test::ClickButton(box, IDOK));
        }
        DWORD exitCode = 1;
        ASSERT_TRUE(launcher.Wait(kRunTimeoutMs, &exitCode));
        // ERROR_INVALID_COMMAND_LINE is 1639, the code the last log line gives.
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INVALID_COMMAND_LINE));
        EXPECT_FALSE(PathExists(RecordPath())) << "the script ran";
        const auto messages = LogMessages(m_temp.LogPath());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), L"[CUnPackFileApp::InitInstance] Usage: Zivo.exe [/S | /quiet] [/Plan]");
        EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:1639");
        // No "dir:" line means nothing was started.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::wstring& m) { return m.find(L"dir:") != std::wstring::npos; }),
                  0);
    }
}

// Both outputs of the script go to the output file: a package without its script
// leaves the interpreter's complaint there, not nowhere.
TEST_F(LauncherRunTest, TheScriptsErrorOutputReachesTheOutputFile) {
    // 9009 is the code cmd.exe gives when a command cannot be found: here the package holds no
    // run.bat.
    const DWORD pid = Run(Quoted(Package(L"Zivo-noscript.exe", L"Zivo-noscript.exe")), 9009);
    ASSERT_NE(pid, 0u);
    const std::string output = zivo_test::ReadFileBytes(m_temp.LogPath() + L".txt");
    EXPECT_NE(output.find("run.bat"), std::string::npos) << testing::PrintToString(output);
}

// A download cut short, by a few bytes (its trailer gone) or by many (the trailer
// read from the middle of the archive): reported as damaged, nothing is written or
// started.
TEST_F(LauncherRunTest, DamagedPackageStartsNothing) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    // 3 and 300 bytes cut the trailer short; 100000 bytes make the trailer be read from the middle
    // of the archive.
    for (const size_t cut : {size_t{3}, size_t{300}, size_t{100000}}) {
        SCOPED_TRACE(cut);
        DeleteFileW(m_temp.LogPath().c_str());
        const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
        const std::string bytes = zivo_test::ReadFileBytes(package);
        launcher_test::WriteBytes(package, bytes.substr(0, bytes.size() - cut));
        // ERROR_INSTALL_PACKAGE_INVALID is 1620, the code in the last log line.
        ASSERT_NE(Run(Quoted(package), ERROR_INSTALL_PACKAGE_INVALID), 0u);
        EXPECT_FALSE(PathExists(RecordPath()));
        // False here means the log names no working folder: the damage was found before one was
        // made.
        EXPECT_FALSE(WorkingFoldersGone(m_temp.LogPath())) << "checked before anything is written";
        const auto messages = LogMessages(m_temp.LogPath());
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2],
                  L"[CUnPackFileApp::InitInstance] The package is damaged, nothing is started.");
        EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:1620");
    }
}

bool WaitForPath(const std::wstring& path, DWORD timeoutMs = kRunTimeoutMs) {
    // Polls every 20 ms; the time counted is the sleeping alone, so the real wait can run longer
    // than the limit.
    for (DWORD waited = 0; !PathExists(path) && waited < timeoutMs; waited += 20) Sleep(20);
    return PathExists(path);
}

// The last messages of the log, oldest first.
std::vector<std::wstring> LastMessages(const std::wstring& log, size_t count) {
    const auto messages = LogMessages(log);
    // When the log holds fewer messages than asked, all of them are returned.
    return {messages.end() - std::min(count, messages.size()), messages.end()};
}

std::wstring SystemFolder() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return system;
}

// The launcher ends with the code the script ends with, for the bare and the argument-passing
// fixtures alike.
TEST_F(LauncherRunTest, ScriptsExitCodeIsTheLaunchers) {
    // cmd.exe ends with the code of the script's last command: the bare program of
    // the earlier script, and the program with the launcher's arguments.
    struct Case {
        const wchar_t* fixture;
        const wchar_t* probeExitCode;
        DWORD exitCode;
    };
    const Case cases[] = {
        {.fixture = L"Zivo-bare.exe", .probeExitCode = L"3010", .exitCode = 3010},
        {.fixture = L"Zivo-bare.exe", .probeExitCode = L"1603", .exitCode = 1603},
        {.fixture = L"Zivo-args.exe", .probeExitCode = L"3010", .exitCode = 3010},
        {.fixture = L"Zivo-args.exe", .probeExitCode = L"1603", .exitCode = 1603},
        {.fixture = L"Zivo-args.exe", .probeExitCode = L"0", .exitCode = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.fixture)) << " exits with "
                                        << testing::PrintToString(std::wstring(c.probeExitCode)));
        // 3010 is ERROR_SUCCESS_REBOOT_REQUIRED and 1603 ERROR_INSTALL_FAILURE: the probe exits
        // with the code given, and the launcher must pass it on.
        SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", c.probeExitCode);
        ASSERT_NE(Run(Quoted(Package(c.fixture, c.fixture)), c.exitCode), 0u);
        EXPECT_TRUE(PathExists(RecordPath())) << "the probe did not run";
        const std::wstring code = std::to_wstring(c.exitCode);
        EXPECT_EQ(LastMessages(m_temp.LogPath(), 2),
                  (std::vector<std::wstring>{L"[CUnPackFileApp::InitInstance] execute done code:" + code,
                                             L"[CUnPackFileApp::InitInstance] exit code:" + code}));
        EXPECT_TRUE(WorkingFoldersGone(m_temp.LogPath()));
    }
}

// Every accepted spelling of a switch, whether /s, /quiet, /QUIET or -S and -plan, reaches the
// script as /S and /Plan.
TEST_F(LauncherRunTest, LauncherSwitchesAreHandedToTheScriptInTheCheckersSpelling) {
    struct Case {
        const wchar_t* fixture;
        const wchar_t* argument;  // the launcher's single argument; empty: none
        std::vector<std::wstring> probeArgs;
        const wchar_t* loggedScript;
    };
    const Case cases[] = {
        {.fixture = L"Zivo-args.exe", .argument = L"/S", .probeArgs = {L"/S"}, .loggedScript = L"/d /c run.bat /S"},
        {.fixture = L"Zivo-args.exe", .argument = L"/s", .probeArgs = {L"/S"}, .loggedScript = L"/d /c run.bat /S"},
        {.fixture = L"Zivo-args.exe", .argument = L"/quiet", .probeArgs = {L"/S"}, .loggedScript = L"/d /c run.bat /S"},
        {.fixture = L"Zivo-args.exe", .argument = L"/QUIET", .probeArgs = {L"/S"}, .loggedScript = L"/d /c run.bat /S"},
        {.fixture = L"Zivo-args.exe", .argument = L"-S", .probeArgs = {L"/S"}, .loggedScript = L"/d /c run.bat /S"},
        {.fixture = L"Zivo-args.exe", .argument = L"/S /Plan", .probeArgs = {L"/S", L"/Plan"},
         .loggedScript = L"/d /c run.bat /S /Plan"},
        {.fixture = L"Zivo-args.exe", .argument = L"-quiet -plan", .probeArgs = {L"/S", L"/Plan"},
         .loggedScript = L"/d /c run.bat /S /Plan"},
        {.fixture = L"Zivo-args.exe", .argument = L"", .probeArgs = {}, .loggedScript = L"/d /c run.bat"},
        // The earlier script passes nothing on, so it runs as before.
        {.fixture = L"Zivo-bare.exe", .argument = L"/S", .probeArgs = {}, .loggedScript = L"/d /c run.bat /S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.fixture)) << " "
                                        << testing::PrintToString(std::wstring(c.argument)));
        const std::wstring argument = c.argument;
        // An empty argument adds nothing, not even a space, to the command line.
        ASSERT_NE(Run(Quoted(Package(c.fixture, c.fixture)) + (argument.empty() ? L"" : L" " + argument)), 0u);
        EXPECT_EQ(ReadRecord(RecordPath()).All(L"arg"), c.probeArgs);
        const auto messages = LogMessages(m_temp.LogPath());
        // The logged interpreter line holds this run's working folder, read back from the probe's
        // record.
        const std::wstring logged = L"[CUnPackFileApp::InitInstance] dir:" + ReadRecord(RecordPath()).One(L"cwd") + L"\\ file:" +
                                    CommandInterpreter() + L" param:" + c.loggedScript + L" > \"" +
                                    m_temp.LogPath() + L".txt\" 2>&1";
        EXPECT_NE(std::find(messages.begin(), messages.end(), logged), messages.end())
            << testing::PrintToString(logged);
        EXPECT_NE(zivo_test::ReadFileBytes(m_temp.LogPath() + L".txt").find("launch probe ran"), std::string::npos)
            << "the script's output still lands beside the log";
    }
}

// The streamer stand-ins of this release share one product code.
const wchar_t kStreamerCode[] = L"{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}";

// Uninstalls the test product quietly with msiexec when its uninstall entry is in the 32-bit
// registry view, then checks the entry is gone, so each case starts with the product absent.
void RemoveStreamerStandIn() {
    const std::wstring entry =
        std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kStreamerCode;
    if (RawKeyExists(HKEY_LOCAL_MACHINE, entry, KEY_WOW64_32KEY))
        zivo_test::RunAndWait(Quoted(SystemFolder() + L"\\msiexec.exe") + L" /x " + kStreamerCode + L" /qn");
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, entry, KEY_WOW64_32KEY)) << "the stand-in stayed installed";
}

// In command mode msiexec's code becomes the launcher's: a failing install gives
// ERROR_INSTALL_FAILURE, one that wants a reboot ERROR_SUCCESS_REBOOT_REQUIRED.
TEST_F(LauncherRunTest, CommandModeReportsWhatMsiexecSays) {
    struct Case {
        const wchar_t* msi;
        DWORD exitCode;
    };
    const Case cases[] = {
        {.msi = L"streamer-3.4.6-fails.msi", .exitCode = ERROR_INSTALL_FAILURE},
        {.msi = L"streamer-3.4.6-reboot.msi", .exitCode = ERROR_SUCCESS_REBOOT_REQUIRED},
    };
    RemoveStreamerStandIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.msi)));
        const std::wstring staged = m_temp.Inputs() + L"\\setup.msi";
        ASSERT_TRUE(CopyFileW(zivo_test::BuildPath(std::wstring(L"tests/products/") + c.msi).c_str(), staged.c_str(),
                              FALSE))
            << "the stand-in MSI is not built";
        const std::wstring package = m_temp.Inputs() + L"\\Msi.exe";
        // The package holds only setup.msi, so msiexec comes from the system folder, the one place
        // besides the package where a named program is looked for.
        ASSERT_TRUE(launcher_test::BuildPackage(package, {staged}));
        Run(Quoted(package) + L" msiexec /i setup.msi /qn", c.exitCode);
        const std::wstring code = std::to_wstring(c.exitCode);
        EXPECT_EQ(LastMessages(m_temp.LogPath(), 2),
                  (std::vector<std::wstring>{L"[CUnPackFileApp::InitInstance] execute done code:" + code,
                                             L"[CUnPackFileApp::InitInstance] exit code:" + code}));
        // The product is removed after each case, so the next install starts from nothing and
        // nothing stays installed.
        RemoveStreamerStandIn();
    }
}

// The error the system gives for writing a file where a folder stands.
DWORD ErrorWritingOverAFolder(const std::wstring& scratch) {
    const std::wstring folder = scratch + L"\\a-folder";
    CreateDirectoryW(folder.c_str(), nullptr);
    const zivo::CHandle file(
        CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = file ? ERROR_SUCCESS : GetLastError();
    RemoveDirectoryW(folder.c_str());
    return error;
}

// The system's description of an error, as a log line gives it.
std::wstring SystemText(DWORD error) {
    wchar_t text[1024] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 1024, nullptr);
    std::wstring result = text;
    while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' '))
        result.pop_back();
    return result;
}

// Each of the launcher's own failures ends the run with its own exit code and with known last log
// lines, and the script never runs.
TEST_F(LauncherRunTest, OwnEndingsHaveCodesOfTheirOwn) {
    const DWORD writeError = ErrorWritingOverAFolder(m_temp.Inputs());
    ASSERT_NE(writeError, static_cast<DWORD>(ERROR_SUCCESS));
    const std::wstring tag = L"[CUnPackFileApp::InitInstance] ";
    struct Case {
        const char* what;
        const wchar_t* probeExitCode;
        // What happens while the launcher stands still: at its start (the package, the
        // temporary folder, its process id) and at a log line.
        std::function<void(const std::wstring&, const std::wstring&, DWORD)> atStart;
        std::function<void(const std::wstring&)> atLine;
        const wchar_t* arguments;
        bool scriptRuns;
        DWORD exitCode;
        std::vector<std::wstring> lastMessages;  // before the exit code line
    };
    // Handles the hooks open stay alive for the whole run and are closed after it.
    std::vector<zivo::CHandle> held;
    const auto noStart = [](const std::wstring&, const std::wstring&, DWORD) {};
    const auto noLine = [](const std::wstring&) {};
    // Before setup.ini is written, a folder appears where data.bin goes.
    const auto folderAtAnEntry = [](const std::wstring& line) {
        static const std::wregex setupIni(LR"(.*UnPack file name:(.*)\\setup\.ini \(\d+\).*)");
        std::wsmatch match;
        // The working folder is taken from the setup.ini line, and a folder named data.bin is made
        // in it, so that entry cannot be written as a file.
        if (std::regex_match(line, match, setupIni)) CreateDirectoryW((match[1].str() + L"\\data.bin").c_str(), nullptr);
    };
    const Case cases[] = {
        {.what = "another process holds the package from the start",
         .probeExitCode = L"0",
         .atStart = [&](const std::wstring& package, const std::wstring&, DWORD) {
             // Share mode 0 opens the package exclusively, and this happens at onStart, so the
             // launcher's own open of its package fails.
             held.emplace_back(CreateFileW(package.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             EXPECT_TRUE(held.back()) << "the package could not be held";
         },
         .atLine = noLine,
         .arguments = L"",
         .scriptRuns = false,
         .exitCode = ERROR_INSTALL_PACKAGE_OPEN_FAILED,
         .lastMessages = {tag + L"The package file cannot be opened, nothing is started."}},
        // A payload file that is missing would be looked for elsewhere (a bare name of
        // the script along the search path): nothing runs, whatever the script would say.
        {.what = "an entry cannot be written, the script would succeed",
         .probeExitCode = L"0",
         .atStart = noStart,
         .atLine = folderAtAnEntry,
         .arguments = L"",
         .scriptRuns = false,
         .exitCode = writeError,
         .lastMessages = {tag + L"An entry could not be written, nothing is started.",
                          tag + L"Not every entry was written (error " + std::to_wstring(writeError) + L")."}},
        {.what = "an entry cannot be written, the script would fail",
         .probeExitCode = L"1603",
         .atStart = noStart,
         .atLine = folderAtAnEntry,
         .arguments = L"",
         .scriptRuns = false,
         .exitCode = writeError,
         .lastMessages = {tag + L"An entry could not be written, nothing is started.",
                          tag + L"Not every entry was written (error " + std::to_wstring(writeError) + L")."}},
        {.what = "the named program cannot be started",
         .probeExitCode = L"0",
         .atStart = noStart,
         .atLine = noLine,
         .arguments = L" C:\\zivo-missing\\missing.exe /a",
         .scriptRuns = false,
         .exitCode = ERROR_PATH_NOT_FOUND,
         .lastMessages = {tag + L"execute fail",
                          tag + L"Cannot start C:\\zivo-missing\\missing.exe: " + SystemText(ERROR_PATH_NOT_FOUND)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        SetEnvironmentVariableW(L"ZIVO_PROBE_EXIT_CODE", c.probeExitCode);
        const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
        DeleteFileW(RecordPath().c_str());
        DebuggerHooks hooks;
        // The hooks capture the case and its temporary folder by reference; both outlive the run.
        hooks.onStart = [&](DWORD pid) { c.atStart(package, temp.Path(), pid); };
        hooks.onLine = [&](const std::wstring& line) { c.atLine(line); };
        const DebuggedRun run = RunUnderDebugger(Quoted(package) + c.arguments, hooks);
        // Releases the held package once the launcher has ended.
        held.clear();
        ASSERT_NE(run.pid, 0u);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(PathExists(RecordPath()), c.scriptRuns);
        std::vector<std::wstring> expected = c.lastMessages;
        expected.push_back(tag + L"exit code:" + std::to_wstring(c.exitCode));
        EXPECT_EQ(LastMessages(temp.LogPath(), expected.size()), expected);
        // Only the write-failure cases made a working folder, so only they check that it is
        // removed.
        if (c.lastMessages.front() == tag + L"An entry could not be written, nothing is started.") {
            EXPECT_TRUE(WorkingFoldersGone(temp.LogPath())) << "the working folder of a run that started nothing is removed";
        }
    }
}

// A value the test sets for the user and removes afterwards.
class CUserValue {
public:
    CUserValue(const wchar_t* pszKey, const wchar_t* pszName, const std::wstring& value)
        : m_pszKey(pszKey), m_pszName(pszName) {
        // The size in bytes includes the terminating null of the string.
        EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, pszKey, pszName, REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Deletes the value alone; a key the constructor created stays.
    ~CUserValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, m_pszKey, m_pszName); }
    CUserValue(const CUserValue&) = delete;
    CUserValue& operator=(const CUserValue&) = delete;

private:
    // Only the pointers are kept, so the strings passed in must outlive the object; the tests pass
    // literals.
    const wchar_t* m_pszKey;
    const wchar_t* m_pszName;
};

// An environment variable of this process, set for the test and put back afterwards.
class CEnvValue {
public:
    CEnvValue(const wchar_t* pszName, const std::wstring& value) : m_pszName(pszName) {
        wchar_t old[4096] = {};
        const DWORD cch = GetEnvironmentVariableW(pszName, old, 4096);
        // GetEnvironmentVariableW returns the length without the null when the value fits and the
        // size needed when it does not, so m_bHad is true only for a value read whole.
        m_bHad = cch > 0 && cch < 4096;
        m_old = old;
        SetEnvironmentVariableW(pszName, value.c_str());
    }
    // Puts back the value read, or removes the variable when none was read.
    ~CEnvValue() { SetEnvironmentVariableW(m_pszName, m_bHad ? m_old.c_str() : nullptr); }
    CEnvValue(const CEnvValue&) = delete;
    CEnvValue& operator=(const CEnvValue&) = delete;

private:
    const wchar_t* m_pszName;
    bool m_bHad = false;
    std::wstring m_old;
};

TEST_F(LauncherRunTest, UsersSearchPathAndAutoRunDoNotReachTheScript) {
    // The user's own environment and command-processor settings, as an elevated
    // launcher inherits or reads them: a folder of the user's first on the search
    // path, the current folder taken off it, and a command run at every interpreter start.
    const std::wstring userFolder = m_temp.Inputs() + L"\\user-bin";
    ASSERT_TRUE(CreateDirectoryW(userFolder.c_str(), nullptr));
    wchar_t oldPath[4096] = {};
    GetEnvironmentVariableW(L"PATH", oldPath, 4096);
    // A folder of the user's goes first on the search path the launcher inherits.
    const CEnvValue path(L"PATH", userFolder + L";" + oldPath);
    const CEnvValue noDefault(L"NoDefaultCurrentDirectoryInExePath", L"1");
    const std::wstring autoRunMark = m_temp.Inputs() + L"\\autorun-ran.txt";
    // cmd.exe runs this AutoRun command when it starts without /d; the mark file shows whether it
    // ran.
    const CUserValue autoRun(L"Software\\Microsoft\\Command Processor", L"AutoRun",
                             L"echo autorun>\"" + autoRunMark + L"\"");

    ASSERT_NE(Run(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))), 0u);
    const ProbeRecord record = ReadRecord(RecordPath());
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // The script sees a fixed search path of the system folder, the Windows folder and Wbem, not
    // the user's.
    EXPECT_EQ(record.One(L"path"), SystemFolder() + L";" + windows + L";" + SystemFolder() + L"\\Wbem");
    // NoDefaultCurrentDirectoryInExePath is not passed on to the script.
    EXPECT_EQ(record.One(L"nodefault"), L"");
    EXPECT_TRUE(IsSystemWorkingFolder(record.One(L"cwd"))) << "the script's program still comes from the working folder";
    EXPECT_FALSE(PathExists(autoRunMark)) << "the user's AutoRun command ran elevated";
}

// Stand for whether someone can see the window station, passed as pfnIsStationVisible.
bool StationVisible() { return true; }
bool StationNotVisible() { return false; }

TEST_F(LauncherRunTest, SecondInstanceNobodyAnswersSkipsItsBoxOrLetsItCloseAndLogsBesideTheFirst) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    const std::wstring box = L"another installation in progress";
    struct Case {
        const char* what;
        ostrel::BoxSurroundings surroundings;
        bool box;
        std::wstring line;
    };
    // The first case gives no box at all; the second shows one that nobody clicks, which closes
    // after 1500 ms.
    const Case cases[] = {
        {.what = "nobody can see the window station",
         .surroundings = {.pfnIsStationVisible = StationNotVisible, .dwTimeoutMs = 60000},
         .box = false,
         .line = L"[CUnPackFileApp::InitInstance] Box skipped, nobody can see this window station: " + box},
        {.what = "a visible station, nobody answers",
         .surroundings = {.pfnIsStationVisible = StationVisible, .dwTimeoutMs = 1500},
         .box = true,
         .line = L"[CUnPackFileApp::InitInstance] Box closed itself after 1500 ms, taken as OK: " + box},
    };
    const std::wstring release = m_temp.Inputs() + L"\\release";
    // The probe waits for this file to exist, so the first launcher keeps running, holding the
    // mutex and its log, until the test writes it.
    SetEnvironmentVariableW(L"ZIVO_PROBE_WAIT_FOR", release.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        DeleteFileW(RecordPath().c_str());
        DeleteFileW(release.c_str());
        // The first launcher, its script's program waiting: it holds the instance
        // mutex and its open log.
        zivo_test::CChildProcess first;
        ASSERT_TRUE(first.Start(Quoted(Package(L"Zivo.exe", L"Zivo.exe"))));
        // The record appears when the probe starts, so the first launcher is then holding the
        // mutex.
        ASSERT_TRUE(WaitForPath(RecordPath())) << "the first launcher's script did not start";

        // The second launcher, in this process.
        bool sawBox = false;
        DWORD exitCode = 0;
        {
            const CInstanceMutex mutex;
            ASSERT_TRUE(mutex.IsHeldElsewhere());
            // The box settings point at the case's own values, which outlive the call; they are
            // cleared before the case ends.
            ostrel::SetBoxSurroundings(&c.surroundings);
            // Started as a package is, with nothing on its command line.
            CUnPackFileApp second(mutex, L"\"Zivo.exe\"");
            std::atomic<bool> done{false};
            // InitInstance runs on another thread, so this one can watch for a box in this process
            // while it runs.
            std::thread thread([&] {
                second.InitInstance();
                done = true;
            });
            // Each wait lasts 50 ms; a box seen at any time marks the case as one that showed a
            // box.
            while (!done)
                if (zivo_test::WaitForAnyDialog(GetCurrentProcessId(), 50)) sawBox = true;
            thread.join();
            ostrel::SetBoxSurroundings(nullptr);
            exitCode = second.ExitCode();
        }
        // Writing the release file lets the first launcher's probe, and so the first run, end.
        launcher_test::WriteBytes(release, std::string("go"));
        DWORD firstExitCode = 1;
        ASSERT_TRUE(first.Wait(kRunTimeoutMs, &firstExitCode));
        EXPECT_EQ(firstExitCode, 0u);
        EXPECT_EQ(sawBox, c.box);
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));

        // One line of the second, while the first held the log, and the first's after it.
        const auto lines = launcher_test::ReadLogLines(temp.LogPath());
        // Each log line starts with "[pid]", so the second launcher's lines are those that begin
        // with this process's id.
        const std::wstring own = L"[" + std::to_wstring(GetCurrentProcessId()) + L"]";
        std::vector<size_t> second;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(own, 0) == 0) second.push_back(i);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(launcher_test::MessageOf(lines[second[0]]), c.line);
        ASSERT_FALSE(lines.empty());
        // The second launcher's one line lies before the last two lines, so the first launcher
        // went on writing after it.
        EXPECT_LT(second[0], lines.size() - 2);
        EXPECT_EQ(launcher_test::MessageOf(lines.back()), L"[CUnPackFileApp::InitInstance] exit code:0");
        // The last line belongs to the first launcher, identified by its process id.
        EXPECT_EQ(lines.back().rfind(L"[" + std::to_wstring(first.Id()) + L"]", 0), 0u);
    }
    SetEnvironmentVariableW(L"ZIVO_PROBE_WAIT_FOR", nullptr);
}

// A command line that starts with a switch is the launcher's own: a switch it does
// not know, glued or misspelt, or a word among its switches, ends the run before
// anything is unpacked, naming what was refused; nothing is installed on a guess.
TEST_F(LauncherRunTest, MistypedSwitchesUnpackNothing) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    struct Case {
        const wchar_t* arguments;
        std::vector<std::wstring> refused;
        bool box;  // not asked to be silent: the usage box shows what was refused
    };
    // Glued, doubled or misspelt switches, a stray word, an empty quoted argument, and a program
    // named after a switch are all refused.
    const Case cases[] = {
        {L"/S/Plan", {L"/S/Plan"}, true},
        {L"--plan", {L"--plan"}, true},
        {L"/Pln", {L"/Pln"}, true},
        {L"/silent", {L"/silent"}, true},
        {L"/S /Plna", {L"/Plna"}, false},
        {L"/S stray", {L"stray"}, false},
        {L"/S \"\"", {L""}, false},
        {L"-quiet launch_probe.exe /x", {L"launch_probe.exe", L"/x"}, false},
    };
    const std::wstring package = Package(L"Zivo.exe", L"Zivo.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.arguments)));
        DeleteFileW(m_temp.LogPath().c_str());
        DeleteFileW(RecordPath().c_str());
        zivo_test::CChildProcess launcher;
        ASSERT_TRUE(launcher.Start(Quoted(package) + L" " + c.arguments));
        if (c.box) {
            const HWND box = zivo_test::WaitForAnyDialog(launcher.Id());
            ASSERT_NE(box, nullptr) << "no usage box";
            const auto texts = zivo_test::ControlTexts(box);
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) {
                // The usage box begins with the first refused word in quotes.
                return text.find(L"\"" + c.refused.front() + L"\" is no switch of this package.") == 0;
            })) << testing::PrintToString(texts);
            EXPECT_TRUE(zivo_test::ClickButton(box, IDOK));
        }
        DWORD exitCode = 1;
        ASSERT_TRUE(launcher.Wait(kRunTimeoutMs, &exitCode));
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INVALID_COMMAND_LINE));
        EXPECT_FALSE(PathExists(RecordPath())) << "something ran";
        const auto messages = LogMessages(m_temp.LogPath());
        // Each refused word gets a line of its own, followed by the usage line and then the exit
        // code line.
        ASSERT_GT(messages.size(), c.refused.size());
        for (size_t i = 0; i < c.refused.size(); ++i)
            EXPECT_EQ(messages[i], L"[CUnPackFileApp::InitInstance] \"" + c.refused[i] +
                                       L"\" is no switch of this package, nothing is unpacked.");
        EXPECT_EQ(messages[c.refused.size()], L"[CUnPackFileApp::InitInstance] Usage: Zivo.exe [/S | /quiet] [/Plan]");
        EXPECT_EQ(messages.back(), L"[CUnPackFileApp::InitInstance] exit code:1639");
        // No line of the unpacking code or "dir:" line means the package was neither opened nor
        // unpacked.
        EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::wstring& m) {
            return m.find(L"[CUnPack::") != std::wstring::npos || m.find(L"dir:") != std::wstring::npos;
        })) << "the package was opened or unpacked";
        EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{});
    }
}

// A plan changes nothing in either mode: a /Plan among the program's arguments, in
// any spelling the checker reads, leaves the deployment code unstored. The program
// learns of the planned deployment from the launcher alone; what the launcher's own
// caller set is never passed on.
TEST_F(LauncherRunTest, CommandModePlanStoresNothingAndOnlyTheLauncherTellsThePlannedDeployment) {
    const std::wstring kOtherCode = L"OLDCODE99999";
    // The launcher inherits this planted value; the program must see only what the launcher sets.
    CEnvValue planted(L"ZIVO_PLANNED_DEPLOYMENT", L"CloudRegion=XX;DCodeChars=14");
    struct Case {
        const wchar_t* name;
        const wchar_t* arguments;
        bool plan;
        const wchar_t* planned;  // what the program is told
    };
    // The code "ABCDEF123456eu" is 14 characters with region EU; "ABCDEF123456" is 12 with no
    // region; a package without a code tells nothing.
    const Case cases[] = {
        {L"Zivo-ABCDEF123456eu.exe", L" launch_probe.exe /S /Plan", true, L"CloudRegion=EU;DCodeChars=14"},
        {L"Zivo-ABCDEF123456eu.exe", L" launch_probe.exe -pLaN", true, L"CloudRegion=EU;DCodeChars=14"},
        {L"Zivo-ABCDEF123456.exe", L" launch_probe.exe /Plan", true, L"CloudRegion=;DCodeChars=12"},
        {L"Zivo.exe", L" launch_probe.exe /Plan", false, L""},
        {L"Zivo.exe", L" launch_probe.exe /S", false, L""},
        {L"Zivo.exe", L" /S", false, L""},
        {L"Zivo-args.exe", L" /S", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.name) + c.arguments));
        // A code is stored beforehand, so a run that stored its own would replace it.
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"DCode", REG_SZ,
                                kOtherCode.c_str(), static_cast<DWORD>((kOtherCode.size() + 1) * sizeof(wchar_t))));
        // Only the argument-passing case needs its own fixture; every other name is a copy of the
        // plain package.
        const std::wstring fixture = std::wstring(c.name) == L"Zivo-args.exe" ? L"Zivo-args.exe" : L"Zivo.exe";
        DeleteFileW(m_temp.LogPath().c_str());
        ASSERT_NE(Run(Quoted(Package(fixture.c_str(), c.name)) + c.arguments), 0u);
        const ProbeRecord record = ReadRecord(RecordPath());
        EXPECT_EQ(record.One(L"planned"), c.planned);
        std::wstring text;
        EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"DCode", text));
        EXPECT_EQ(text, kOtherCode) << "the stored code was replaced";
        // No region was stored either.
        EXPECT_FALSE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"CloudRegion", text));
        const auto messages = LogMessages(m_temp.LogPath());
        // The plan message appears exactly once in plan runs and never in the others.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::wstring& m) {
                                    return m.find(L"Plan: the deployment code is not stored") != std::wstring::npos;
                                }),
                  c.plan ? 1 : 0);
    }
}

// A launcher with nothing appended is no package: it starts nothing and says so.
TEST_F(LauncherRunTest, LauncherWithNothingAppendedStartsNothing) {
    // The launcher alone, under a name that holds no code.
    const std::wstring package = Package(L"Zivo-nothing-appended.exe", L"Ostrel.exe");
    ASSERT_NE(Run(Quoted(package), ERROR_INSTALL_PACKAGE_INVALID), 0u);
    const auto messages = LogMessages(m_temp.LogPath());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        L"[CUnPack::FindHeader] The package holds no archive: nothing is unpacked."),
              messages.end());
    EXPECT_EQ(LastMessages(m_temp.LogPath(), 2),
              (std::vector<std::wstring>{L"[CUnPackFileApp::InitInstance] The package holds no archive, nothing is started.",
                                         L"[CUnPackFileApp::InitInstance] exit code:1620"}));
    // No output file means the interpreter was never started.
    EXPECT_FALSE(PathExists(m_temp.LogPath() + L".txt")) << "the command script was started";
    EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{});
}

} // namespace
