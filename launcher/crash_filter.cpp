#include "crash_filter.h"

#include <cwchar>
#include <exception>

#include "minidump.h"
#include "module_info.h"
#include "own_file.h"
#include "utility.h"

namespace ostrel {
namespace {

constexpr wchar_t kTag[] = L"Ostrel::CrashFilter";
constexpr size_t kFolderChars = 272;
constexpr size_t kDumpPathChars = 2 * kFolderChars + 16;

// Set once by InstallCrashFilter, only read afterwards. Fixed buffers: the filter
// must find its dump's name without the heap, which may be what broke.
wchar_t g_folder[kFolderChars] = L"";
wchar_t g_prefix[64] = L"unpack_";
// The thread that reports; another thread that faults meanwhile waits for it (up
// to kOtherFaultWaitMs) instead of ending the process under the dump's writer.
volatile LONG g_reporter = 0;
constexpr DWORD kOtherFaultWaitMs = 30000;

// Created new, never through a link or a second name: the dump holds the
// process's memory, the deployment code among it.
HANDLE CreateDumpFile(const wchar_t* pszPath) {
    return zivo::OpenOwnFileAt(pszPath, {GENERIC_READ | GENERIC_WRITE, 0, true});
}

[[noreturn]] void EndWith(DWORD dwCode) {
    ::TerminateProcess(::GetCurrentProcess(), dwCode);
    ::ExitProcess(dwCode);
}

// Dump first, then the log line: if logging faults too, the dump is there.
void Report(EXCEPTION_POINTERS* pException) {
    const DWORD dwCode = pException && pException->ExceptionRecord ? pException->ExceptionRecord->ExceptionCode : 0;
    wchar_t path[kDumpPathChars] = L"";
    bool bWritten = false;
    if (g_folder[0] != L'\0') {
        SYSTEMTIME now = {};
        ::GetLocalTime(&now);
        FormatDumpPath(path, kDumpPathChars, g_folder, g_prefix, now, ::GetCurrentProcessId());
        const HANDLE hFile = CreateDumpFile(path);
        if (hFile != INVALID_HANDLE_VALUE) {
            bWritten = WriteProcessMiniDump(hFile, pException);
            ::CloseHandle(hFile);
        }
    }
    if (bWritten)
        CUtility::WriteLog(L"[%s] Unhandled exception 0x%08lX, dump written:%s", kTag, dwCode, path);
    else
        CUtility::WriteLog(L"[%s] Unhandled exception 0x%08lX, no dump written:%s", kTag, dwCode, path);
}

// Reports once per process: a second fault in the reporting thread (the report
// itself failing) ends at once, one in another thread waits for the report.
void ReportOnce(EXCEPTION_POINTERS* pException) {
    const LONG self = static_cast<LONG>(::GetCurrentThreadId());
    const LONG reporter = ::InterlockedCompareExchange(&g_reporter, self, 0);
    if (reporter == 0)
        Report(pException);
    else if (reporter != self)
        ::Sleep(kOtherFaultWaitMs);
}

[[noreturn]] void OnTerminate() {
    SyntheticException exception;
    CaptureSyntheticException(exception, kUncaughtCppException);
    ReportOnce(&exception.pointers);
    EndWith(kUncaughtCppException);
}

} // namespace

LONG WINAPI LauncherCrashFilter(EXCEPTION_POINTERS* pException) {
    const DWORD dwCode = pException && pException->ExceptionRecord ? pException->ExceptionRecord->ExceptionCode
                                                                   : EXCEPTION_ACCESS_VIOLATION;
    ReportOnce(pException);
    EndWith(dwCode);
}

void InstallCrashFilter() {
    LoadMiniDumpWriter();
    std::wstring version;
    DWORD low = 0, high = 0;
    if (GetModuleVersion(&low, &high, &version, VERSION_KIND_FILE))
        _snwprintf(g_prefix, 63, L"unpack_%s", version.c_str());
    // Beside the log, without the folder's last backslash.
    std::wstring folder = CUtility::GetLogFolder();
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (folder.size() < kFolderChars) wcsncpy(g_folder, folder.c_str(), kFolderChars - 1);
    ::SetUnhandledExceptionFilter(LauncherCrashFilter);
    std::set_terminate(OnTerminate);
}

} // namespace ostrel
