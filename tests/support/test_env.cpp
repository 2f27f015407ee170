/*
 * Test programs running under Wine get their surroundings from these helpers. Compile-time host
 * directories are mapped to Z: paths, and one command-line argument picks which program tree tests
 * start. Waits, temporary folders, environment variables, child processes and dialog lookups are
 * all limited by Scaled. A global gtest environment is registered during static initialization; it
 * skips every test of a shipped-build run whose configuration wrote a reason.
 */
#include "test_env.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "handles.h"
#include "process_snapshot.h"
#include "text.h"

namespace zivo_test {

// The factor is read once from ZIVO_TIME_FACTOR and accepted only from 1 to 100, otherwise it is
// 1. For example, 5000 ms with factor 3 becomes 15000. Products reaching INFINITE are capped at
// INFINITE - 1, so a finite limit never turns into an endless wait.
DWORD Scaled(DWORD timeoutMs) {
    static const DWORD factor = [] {
        wchar_t value[16] = {};
        const DWORD length = GetEnvironmentVariableW(L"ZIVO_TIME_FACTOR", value, 16);
        const unsigned long parsed = length > 0 && length < 16 ? wcstoul(value, nullptr, 10) : 1;
        return parsed >= 1 && parsed <= 100 ? static_cast<DWORD>(parsed) : 1;
    }();
    if (timeoutMs == INFINITE) return INFINITE;
    const ULONGLONG scaled = static_cast<ULONGLONG>(timeoutMs) * factor;
    return scaled < INFINITE ? static_cast<DWORD>(scaled) : INFINITE - 1;
}
namespace {

std::wstring HostToWindows(const char* hostPath, const std::wstring& relative) {
    std::wstring path = L"Z:";
    for (const char* p = hostPath; *p; ++p) path += static_cast<wchar_t>(*p == '/' ? '\\' : *p);
    if (!relative.empty()) {
        path += L'\\';
        for (wchar_t c : relative) path += c == L'/' ? L'\\' : c;
    }
    return path;
}

// Holds the search criteria and the result, passed to FindDialogProc through EnumWindows' LPARAM.
struct EnumState {
    std::wstring title;
    bool anyTitle;
    DWORD pid;
    HWND found;
};

// Matches visible windows of the standard dialog class #32770, and a pid of 0 accepts any process.
// Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam) {
    auto* state = reinterpret_cast<EnumState*>(lParam);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (state->pid != 0 && owner != state->pid) return TRUE;
    if (!state->anyTitle && WindowText(hwnd) != state->title) return TRUE;
    state->found = hwnd;
    return FALSE;
}

// Empty both for an unset variable and for a value of 1024 characters or more.
std::wstring GetEnv(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? value : L"";
}

// An empty saved value deletes the variable, so one that was empty before ends up unset.
void RestoreEnv(const wchar_t* name, const std::wstring& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

// State is taken by value and found is reset before each pass. The first pass always runs, even
// with a zero timeout, and passes repeat every 50 ms.
HWND PollDialog(EnumState state, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + Scaled(timeoutMs);
    do {
        state.found = nullptr;
        EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&state));
        if (state.found) return state.found;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

// Skips argv[0] and compares case-sensitively for the whole argument.
bool HasArgument(const wchar_t* argument) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr) return false;
    bool found = false;
    for (int i = 1; i < count && !found; ++i) found = wcscmp(args[i], argument) == 0;
    LocalFree(args);
    return found;
}

// Skips every test of a run on the shipped build where 32-bit programs cannot run;
// the build's configuration wrote why (scripts/ia32-check.sh).
class CShippedProgramsCheck : public testing::Environment {
public:
    // Runs only for shipped-build runs. A missing or empty reason file, once trailing line ends
    // are stripped, lets the tests run.
    void SetUp() override {
        if (!ShippedPrograms()) return;
        std::string reason = ReadFileBytes(BuildPath(L"ia32_unavailable.txt"));
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (reason.empty()) return;
        // gtest reports a skip of the global set-up as a pass; its per-test skip
        // marker is what ctest reads (SKIP_REGULAR_EXPRESSION).
        printf("[  SKIPPED ] the shipped 32-bit programs cannot run here: %s\n", reason.c_str());
        fflush(stdout);
        GTEST_SKIP() << "the shipped 32-bit programs cannot run here";
    }
};
// gtest takes ownership.
testing::Environment* const g_shippedCheck =
    testing::AddGlobalTestEnvironment(std::make_unique<CShippedProgramsCheck>().release());

} // namespace

std::wstring BuildPath(const std::wstring& relative) {
    return HostToWindows(ZIVO_BINARY_DIR, relative);
}

bool ShippedPrograms() {
    // Computed once per process from its own command line.
    static const bool shipped = HasArgument(L"--zivo-programs=win32");
    return shipped;
}

std::wstring ProgramPath(const std::wstring& relative) {
    return ShippedPrograms() ? HostToWindows(ZIVO_WIN32_TREE, relative) : BuildPath(relative);
}

// A 32-bit test program always starts 32-bit programs; a 64-bit one starts 64-bit programs unless
// the run uses the shipped build.
int ProgramBits() { return ShippedPrograms() || sizeof(void*) == 4 ? 32 : 64; }

// On a shipped run, this build is the other bitness. Otherwise it is the win32 tree, unless that
// tree is this same build directory.
std::wstring OtherBitsProgramPath(const std::wstring& relative) {
    if (sizeof(void*) == 4) return L"";
    if (ShippedPrograms()) return BuildPath(relative);
    return std::string_view(ZIVO_WIN32_TREE) == ZIVO_BINARY_DIR ? L"" : HostToWindows(ZIVO_WIN32_TREE, relative);
}

std::wstring SourcePath(const std::wstring& relative) {
    return HostToWindows(ZIVO_SOURCE_DIR, relative);
}

// Only checks that DISPLAY is set, not that the display can be reached.
bool HaveDisplay() {
    wchar_t display[256] = {};
    if (GetEnvironmentVariableW(L"DISPLAY", display, 256) == 0) {
        ADD_FAILURE() << "This test needs an X display (Xvfb): DISPLAY is not set. "
                         "Run it through scripts/test.sh.";
        return false;
    }
    return true;
}

// Names look like zivotest-<pid>-<n> directly under the temporary path, which ends in a backslash.
// The counter is shared by all instances in the process, and taken names are skipped. Any other
// error leaves m_path empty, and the destructor then removes nothing.
CTempDir::CTempDir() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static unsigned counter = 0;
    for (;;) {
        wchar_t name[MAX_PATH] = {};
        swprintf(name, MAX_PATH, L"%lszivotest-%lu-%u", temp, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(name, nullptr)) {
            m_path = name;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

CTempDir::~CTempDir() {
    if (!m_path.empty()) RemoveTree(m_path);
}

// wine_get_unix_file_name exists only in Wine's kernel32; without it the result is empty. Its
// buffer is freed from the process heap, and each byte is widened on its own.
std::wstring UnixPath(const std::wstring& path) {
    using ToUnixFn = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnixFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return L"";
    char* unix = toUnix(path.c_str());
    if (unix == nullptr) return L"";
    std::wstring wide(unix, unix + strlen(unix));
    HeapFree(GetProcessHeap(), 0, unix);
    return wide;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Taken by value because CreateProcessW needs a writable command line.
bool StartHostProgram(std::wstring command) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << testing::PrintToString(command);
        return false;
    }
    // A host program is no Windows process: Wine reports success but fills the whole
    // PROCESS_INFORMATION from its own unset locals. In a 32-bit process those held
    // handle values of ours (the window station's once), so nothing in it is used or
    // closed.
    return true;
}

// Polls every 10 ms until Scaled(5000) runs out, then checks once more, so the state at the
// deadline decides.
bool WaitForPath(const std::wstring& path, bool present) {
    const auto there = [&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    const ULONGLONG deadline = GetTickCount64() + Scaled(5000);
    while (there() != present && GetTickCount64() < deadline) Sleep(10);
    return there() == present;
}

bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link) {
    const std::wstring unixTarget = UnixPath(target), unixLink = UnixPath(link);
    EXPECT_FALSE(unixTarget.empty() || unixLink.empty()) << "not running under Wine";
    const std::wstring command = L"/bin/ln -s " + Quoted(unixTarget) + L" " + Quoted(unixLink);
    // The targets exist, so the link shows once it is made.
    const bool made = StartHostProgram(command) && WaitForPath(link);
    EXPECT_TRUE(made) << testing::PrintToString(command) << " made no link";
    return made;
}

bool RemoveUnixSymlink(const std::wstring& link) {
    const std::wstring unixLink = UnixPath(link);
    if (unixLink.empty()) return false;
    // rm without -r removes the link, never a folder it points to.
    return StartHostProgram(L"/bin/rm -f " + Quoted(unixLink)) && WaitForPath(link, false);
}

// SHFileOperationW wants a list ended by two NULs; c_str() adds the second one after the pushed
// NUL.
bool RemoveTree(const std::wstring& path) {
    std::wstring from = path;
    from.push_back(L'\0');  // double NUL ends the list
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationW(&op) == 0;
}

// m_dir is declared first, so the folder exists before the old values are read and TMP and TEMP
// are pointed at it.
CPrivateTemp::CPrivateTemp() : m_oldTmp(GetEnv(L"TMP")), m_oldTemp(GetEnv(L"TEMP")) {
    SetEnvironmentVariableW(L"TMP", m_dir.Path().c_str());
    SetEnvironmentVariableW(L"TEMP", m_dir.Path().c_str());
}

// The body runs before m_dir is destroyed, so the current directory has moved away by the time the
// folder is removed.
CPrivateTemp::~CPrivateTemp() {
    // The folder may still be current after a run in this process; it could not
    // be removed then.
    SetCurrentDirectoryW(m_oldTemp.empty() ? L"C:\\" : m_oldTemp.c_str());
    RestoreEnv(L"TMP", m_oldTmp);
    RestoreEnv(L"TEMP", m_oldTemp);
}

// Each match is terminated with exit code 1 and waited on for up to 10 s. Processes that cannot be
// opened or terminated are not counted.
size_t EndProcessesNamed(const std::wstring& exeName) {
    std::vector<zivo::ProcessEntry> processes;
    zivo::SnapshotProcesses(processes);
    size_t ended = 0;
    for (const zivo::ProcessEntry& process : processes) {
        if (!zivo::SameTextNoCase(process.strExeName, exeName)) continue;
        const zivo::CHandle handle(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.dwProcessId));
        if (handle && TerminateProcess(handle.Get(), 1)) {
            WaitForSingleObject(handle.Get(), 10000);
            ++ended;
        }
    }
    return ended;
}

// On a timeout, finished stays false and child's destructor terminates the process.
RunResult RunAndWait(const std::wstring& commandLine, const std::wstring& currentDir,
                     DWORD timeoutMs) {
    RunResult result;
    CChildProcess child;
    if (!child.Start(commandLine, currentDir)) return result;
    result.started = true;
    result.finished = child.Wait(timeoutMs, &result.exitCode);
    return result;
}

// Terminates only a child that is still running, then always closes the handle.
CChildProcess::~CChildProcess() {
    if (!m_process) return;
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 1);
    CloseHandle(m_process);
}

// CreateProcessW may write to the command line, so it gets a NUL-terminated copy. An empty
// currentDir inherits this process's directory, and the thread handle is closed at once because
// nothing uses it.
bool CChildProcess::Start(const std::wstring& commandLine, const std::wstring& currentDir) {
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        currentDir.empty() ? nullptr : currentDir.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    m_process = pi.hProcess;
    m_pid = pi.dwProcessId;
    return true;
}

// The exit code is read only after the process has ended within the scaled limit.
bool CChildProcess::Wait(DWORD timeoutMs, DWORD* exitCode) {
    if (!m_process || WaitForSingleObject(m_process, Scaled(timeoutMs)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    if (exitCode) *exitCode = code;
    return true;
}

HWND WaitForDialog(const std::wstring& title, DWORD pid, DWORD timeoutMs) {
    return PollDialog(EnumState{title, false, pid, nullptr}, timeoutMs);
}

HWND WaitForAnyDialog(DWORD pid, DWORD timeoutMs) {
    return PollDialog(EnumState{L"", true, pid, nullptr}, timeoutMs);
}

// One extra character leaves room for the NUL. Resizing to wcslen trims the string when the text
// turns out shorter than the reported length.
std::wstring WindowText(HWND hwnd) {
    // WM_GETTEXT works across processes, also for controls.
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

// Direct children only; controls nested inside other controls are not visited.
std::vector<std::wstring> ControlTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(WindowText(child));
    return texts;
}

bool ClickButton(HWND dialog, int controlId) {
    HWND button = GetDlgItem(dialog, controlId);
    if (!button) return false;
    SendMessageW(button, BM_CLICK, 0, 0);
    return true;
}

void CloseByTitleBar(HWND dialog) {
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Reads in 64 KiB chunks until fread returns 0, so a read error gives whatever was read before it.
std::string ReadFileBytes(const std::wstring& path) {
    std::string data;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
    fclose(file);
    return data;
}

// An odd last byte is dropped, and bytes are copied as they are, so a byte-order mark would stay
// as the first character.
std::wstring ReadUtf16File(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    std::wstring text(bytes.size() / 2, L'\0');
    memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// A missing folder gives an empty list. . and .. are directories, so they are left out, and names
// come in the order the file system returns them.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

} // namespace zivo_test
