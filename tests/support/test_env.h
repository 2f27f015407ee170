#pragma once
// What test programs need from their surroundings: paths of the built programs,
// a display, host tools, child processes and the windows they show.
#include <windows.h>
#include <string>
#include <vector>

namespace zivo_test {

// A file of the build tree, as a Windows path (the build tree is seen through Z:).
std::wstring BuildPath(const std::wstring& relative);
// A file of the source tree (fixtures), as a Windows path.
std::wstring SourcePath(const std::wstring& relative);

// The programs a test starts (Ostrel.exe, Vetrago.exe, packages and probes built
// around them) come from one of two build trees, chosen by the test program's own
// argument --zivo-programs=win32: the shipped 32-bit build, run under WOW64, or by
// default this build. Where the machine runs no 32-bit programs, every test of a
// run on the shipped build is skipped with the reason.
bool ShippedPrograms();
// A file of the programs' tree, as a Windows path.
std::wstring ProgramPath(const std::wstring& relative);
// 32 or 64: the bitness of the programs the test starts.
int ProgramBits();
// The same file of the build whose programs are of the other bitness; empty when
// this run knows no such build (a 32-bit test program knows only its own).
std::wstring OtherBitsProgramPath(const std::wstring& relative);

// A time limit of the test's own, scaled for the machine the test runs in: times
// ZIVO_TIME_FACTOR (set where everything runs slower, as in the emulated machine
// of scripts/ia32-vm.sh). The helpers below that wait take their limits through it.
DWORD Scaled(DWORD timeoutMs);

// Fails the calling test with a message naming what is missing.
// Use as: ASSERT_TRUE(zivo_test::HaveDisplay()) etc.; they print the reason.
bool HaveDisplay();

// The host path of a Windows path, through Wine's own conversion; empty when not
// under Wine.
std::wstring UnixPath(const std::wstring& path);

// The text in double quotes, as one argument of a command line.
std::wstring Quoted(const std::wstring& text);

// Starts a host program given by its host path ("/bin/ln ..."): Wine gives no handle
// to wait on, so callers wait for what the program makes (WaitForPath).
bool StartHostProgram(std::wstring command);
// Polls for up to 5 s until the path exists (present) or is gone (!present).
bool WaitForPath(const std::wstring& path, bool present = true);
// A Unix symbolic link at `link` to `target` (Windows paths), made by the host's ln:
// Wine cannot make links itself, and follows these as plain files and folders.
bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link);
// Removes such a link itself (the host's rm), never what it points to; true when
// it is gone. Wine's own deletes (RemoveTree too) would act on the target.
bool RemoveUnixSymlink(const std::wstring& link);

// Deletes a file or a folder with everything in it; true when it is gone.
bool RemoveTree(const std::wstring& path);

// A fresh empty folder below the temporary folder, removed with its content when
// the object goes.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::wstring& Path() const { return m_path; }  // no trailing backslash
private:
    std::wstring m_path;
};

// Sets an environment variable for the life of the object.
class CEnvironmentValue {
public:
    CEnvironmentValue(const wchar_t* pszName, const std::wstring& strValue) : m_strName(pszName) {
        wchar_t szOld[32768] = {};
        const DWORD cch = ::GetEnvironmentVariableW(pszName, szOld, 32768);
        m_bHadValue = cch > 0 && cch < 32768;
        m_strOld.assign(szOld, m_bHadValue ? cch : 0);
        ::SetEnvironmentVariableW(pszName, strValue.c_str());
    }
    ~CEnvironmentValue() { ::SetEnvironmentVariableW(m_strName.c_str(), m_bHadValue ? m_strOld.c_str() : nullptr); }
    CEnvironmentValue(const CEnvironmentValue&) = delete;
    CEnvironmentValue& operator=(const CEnvironmentValue&) = delete;

private:
    std::wstring m_strName;
    std::wstring m_strOld;
    bool m_bHadValue = false;
};

// While it lives, TMP and TEMP of this process (and of every child it starts) name
// a fresh folder, so the logs and working folders of one test stay apart from
// others'. Restores both, and leaves the folder as current directory, when it goes.
class CPrivateTemp {
public:
    CPrivateTemp();
    virtual ~CPrivateTemp();
    CPrivateTemp(const CPrivateTemp&) = delete;
    CPrivateTemp& operator=(const CPrivateTemp&) = delete;
    const std::wstring& Path() const { return m_dir.Path(); }  // no trailing backslash
private:
    CTempDir m_dir;
    std::wstring m_oldTmp;
    std::wstring m_oldTemp;
};

// Starts a program and waits for it. Returns false when it cannot be started or
// does not end within the timeout (it is then terminated).
struct RunResult {
    bool started = false;
    bool finished = false;
    DWORD exitCode = 0;
};
RunResult RunAndWait(const std::wstring& commandLine, const std::wstring& currentDir = L"",
                     DWORD timeoutMs = 60000);

// Sets an environment variable of this process for the span of a test; the
// programs it starts inherit it.
class CScopedVariable {
public:
    CScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~CScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    const wchar_t* m_name;
};

// Started, not waited for: the caller drives its windows and then waits.
class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();  // terminates a child that is still running
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    bool Start(const std::wstring& commandLine, const std::wstring& currentDir = L"");
    // Waits for the end; false on timeout.
    bool Wait(DWORD timeoutMs, DWORD* exitCode = nullptr);
    DWORD Id() const { return m_pid; }
private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// Ends every running process of that executable file name (any case), which a
// test's stand-ins may have left running; returns how many there were.
size_t EndProcessesNamed(const std::wstring& exeName);

// Top-level dialog (class "#32770") with this title, owned by process pid (0: any);
// polls until timeout. Null when none appears.
HWND WaitForDialog(const std::wstring& title, DWORD pid, DWORD timeoutMs = 15000);
// Any top-level dialog of the process, whatever its title.
HWND WaitForAnyDialog(DWORD pid, DWORD timeoutMs = 15000);
std::wstring WindowText(HWND hwnd);
// Texts of all child controls, in z-order.
std::vector<std::wstring> ControlTexts(HWND dialog);
// Clicks the child button with that id (BM_CLICK); false when there is none.
bool ClickButton(HWND dialog, int controlId);
// Closes through the title bar (WM_SYSCOMMAND SC_CLOSE).
void CloseByTitleBar(HWND dialog);

// The names of the plain files directly in a folder (no folders).
std::vector<std::wstring> FilesIn(const std::wstring& folder);

// Reads a whole file; empty on failure.
std::string ReadFileBytes(const std::wstring& path);
// UTF-16LE file content as text (no byte-order mark expected).
std::wstring ReadUtf16File(const std::wstring& path);

} // namespace zivo_test
