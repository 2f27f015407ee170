#include "base/crash_dump.h"

#include <shlobj.h>

#include <cwchar>
#include <exception>

#include "handles.h"
#include "minidump.h"
#include "module_info.h"
#include "own_file.h"
#include "base/check_log.h"

namespace {

constexpr DWORD kPathChars = 260;
// A dump file name: the folder, a separator and the formatted name.
constexpr DWORD kDumpPathChars = 2 * kPathChars + 16;

// Set before the filter is installed and only read by it afterwards. Fixed
// buffers: a crashing process must not need the heap to find its dump's name.
wchar_t g_dumpPrefix[64] = L"Vetra_";
wchar_t g_dumpFolder[kPathChars + 16] = L"";

std::wstring LogFolderWithoutBackslash() {
    // Beside the check log. Empty when the system knows no folder at all: the dump
    // then goes beside the program. The file name adds its own separator.
    std::wstring folder = GetCheckLogFolder();
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Writes the dump; a null or empty path names the file in the dump folder (or the
// program's folder). No heap is used here: the crash may come from a broken heap.
void WriteMiniDumpTo(EXCEPTION_POINTERS* pException, const wchar_t* pszPath) {
    wchar_t path[kDumpPathChars] = {};
    if (pszPath == nullptr || pszPath[0] == L'\0') {
        wchar_t folder[kPathChars + 16] = {};
        wcsncpy(folder, g_dumpFolder, kPathChars + 15);
        if (folder[0] == L'\0') {
            const DWORD cch = ::GetModuleFileNameW(nullptr, folder, kPathChars);
            if (cch == 0 || cch >= kPathChars) return;
            if (wchar_t* last = wcsrchr(folder, L'\\')) *last = L'\0';
        }
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);  // fails harmlessly if present
        SYSTEMTIME now = {};
        ::GetLocalTime(&now);
        FormatDumpPath(path, kDumpPathChars, folder, g_dumpPrefix, now, ::GetCurrentProcessId());
        pszPath = path;
    }

    // The dump holds the process's memory: never written through another name.
    const HANDLE hFile = zivo::OpenOwnFileAt(pszPath, {GENERIC_READ | GENERIC_WRITE, 0, true});
    if (hFile == INVALID_HANDLE_VALUE) return;

    WriteProcessMiniDump(hFile, pException);
    ::CloseHandle(hFile);
}

// An exception no code catches ends in std::terminate, whose default aborts with
// the runtime's message box and no dump. Here it gets the same dump as a structured
// exception, recorded as one at this point, and the process ends with that code.
[[noreturn]] void OnTerminate() {
    SyntheticException exception;
    CaptureSyntheticException(exception, kUncaughtCppExceptionCode);
    WriteMiniDumpTo(&exception.pointers, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), kUncaughtCppExceptionCode);
    ::ExitProcess(kUncaughtCppExceptionCode);
}

} // namespace

std::wstring FormatDumpFileName(const std::wstring& folder, const std::wstring& prefix,
                                const SYSTEMTIME& time, DWORD processId) {
    wchar_t path[kDumpPathChars] = {};
    FormatDumpPath(path, kDumpPathChars, folder.c_str(), prefix.c_str(), time, processId);
    return path;
}

std::wstring GetDumpFolder() {
    return g_dumpFolder;
}

void InstallCrashHandling() {
    LoadMiniDumpWriter();
    DWORD low = 0, high = 0;
    std::wstring version;
    if (GetModuleVersion(&low, &high, &version, VERSION_KIND_FILE))
        _snwprintf(g_dumpPrefix, 63, L"Vetra_%s", version.c_str());
    const std::wstring folder = LogFolderWithoutBackslash();
    wcsncpy(g_dumpFolder, folder.c_str(), kPathChars);
    ::SetUnhandledExceptionFilter(CrashFilter);
    std::set_terminate(OnTerminate);
}

void WriteMiniDump(EXCEPTION_POINTERS* pException, const std::wstring& strPath) {
    LoadMiniDumpWriter();  // outside the filter, loading is safe
    WriteMiniDumpTo(pException, strPath.c_str());
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pException) {
    WriteMiniDumpTo(pException, nullptr);
    return EXCEPTION_CONTINUE_SEARCH;
}
