#include "run/crash_dump.h"

#include <dbghelp.h>
#include <shlobj.h>

#include <cwchar>
#include <exception>

#include "handles.h"
#include "module_info.h"
#include "run/own_file.h"
#include "system_library.h"
#include "temp_folder.h"

namespace {

constexpr DWORD kPathChars = 260;
// A dump file name: the folder, a separator and the formatted name.
constexpr DWORD kDumpPathChars = 2 * kPathChars + 16;

// Set before the filter is installed and only read by it afterwards. Fixed
// buffers: a crashing process must not need the heap to find its dump's name.
wchar_t g_dumpPrefix[64] = L"Vetra_";
wchar_t g_dumpFolder[kPathChars + 16] = L"";
// Loaded from System32 when crash handling is installed: loading inside the
// filter can deadlock on the loader lock, and an import would be looked for
// beside the program first.
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);
MiniDumpWriteDumpFn g_pfnWriteDump = nullptr;

std::wstring SystemTempFolder() {
    // Empty when the system knows no folder at all: the dump then goes beside
    // the program. The file name adds its own separator.
    std::wstring folder = GetTempFolder();
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Modules go into the dump only when the captured memory refers to them.
BOOL CALLBACK DumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input,
                           PMINIDUMP_CALLBACK_OUTPUT output) {
    if (!input || !output) return FALSE;
    switch (input->CallbackType) {
    case ModuleCallback:
        if (!(output->ModuleWriteFlags & ModuleReferencedByMemory))
            output->ModuleWriteFlags &= ~ModuleWriteModule;
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
        return FALSE;
    }
}

// "<folder>\<prefix>_..." into a fixed buffer: the crash path must not need the heap.
void FormatDumpPath(wchar_t (&path)[kDumpPathChars], const wchar_t* folder, const wchar_t* prefix,
                    const SYSTEMTIME& time, DWORD processId) {
    path[kDumpPathChars - 1] = L'\0';
    _snwprintf(path, kDumpPathChars - 1, L"%s\\%s_%04d%02d%02d_%02d_%02d_%02d_%d.dmp", folder, prefix,
               time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
               static_cast<int>(processId));
}

// Writes the dump; a null or empty path names the file in the dump folder (or the
// program's folder). No heap is used here: the crash may come from a broken heap.
void WriteMiniDumpTo(EXCEPTION_POINTERS* pException, const wchar_t* pszPath) {
    const MiniDumpWriteDumpFn pfnWriteDump = g_pfnWriteDump;
    if (pfnWriteDump == nullptr) return;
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
        FormatDumpPath(path, folder, g_dumpPrefix, now, ::GetCurrentProcessId());
        pszPath = path;
    }

    // The dump holds the process's memory: never written through another name.
    const HANDLE hFile = OpenCheckerFile(pszPath, GENERIC_READ | GENERIC_WRITE, 0, true);
    if (hFile == INVALID_HANDLE_VALUE) return;

    MINIDUMP_EXCEPTION_INFORMATION exceptionInfo = {};
    exceptionInfo.ThreadId = ::GetCurrentThreadId();
    exceptionInfo.ExceptionPointers = pException;
    exceptionInfo.ClientPointers = FALSE;  // the pointers are in this process
    MINIDUMP_CALLBACK_INFORMATION callback = {};
    callback.CallbackRoutine = DumpCallback;
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory |
                                                 MiniDumpWithIndirectlyReferencedMemory);
    pfnWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), hFile, type,
                        pException ? &exceptionInfo : nullptr, nullptr, &callback);
    ::CloseHandle(hFile);
}

// An exception no code catches ends in std::terminate, whose default aborts with
// the runtime's message box and no dump. Here it gets the same dump as a structured
// exception, recorded as one at this point, and the process ends with that code.
[[noreturn]] void OnTerminate() {
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = kUncaughtCppExceptionCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context = {};
    ::RtlCaptureContext(&context);
    record.ExceptionAddress = reinterpret_cast<void*>(
#ifdef _WIN64
        context.Rip
#else
        context.Eip
#endif
    );
    EXCEPTION_POINTERS pointers = {&record, &context};
    WriteMiniDumpTo(&pointers, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), kUncaughtCppExceptionCode);
    ::ExitProcess(kUncaughtCppExceptionCode);
}

// The library stays loaded for the life of the process.
void LoadDumpWriter() {
    if (g_pfnWriteDump != nullptr) return;
    if (const HMODULE hDbgHelp = LoadSystemLibrary(L"dbghelp.dll"))
        g_pfnWriteDump = reinterpret_cast<MiniDumpWriteDumpFn>(
            reinterpret_cast<void*>(::GetProcAddress(hDbgHelp, "MiniDumpWriteDump")));
}

} // namespace

std::wstring FormatDumpFileName(const std::wstring& folder, const std::wstring& prefix,
                                const SYSTEMTIME& time, DWORD processId) {
    wchar_t path[kDumpPathChars] = {};
    FormatDumpPath(path, folder.c_str(), prefix.c_str(), time, processId);
    return path;
}

std::wstring GetDumpFolder() {
    return g_dumpFolder;
}

void InstallCrashHandling() {
    LoadDumpWriter();
    DWORD low = 0, high = 0;
    std::wstring version;
    if (GetModuleVersion(&low, &high, &version, VERSION_KIND_FILE))
        _snwprintf(g_dumpPrefix, 63, L"Vetra_%s", version.c_str());
    const std::wstring folder = SystemTempFolder();
    wcsncpy(g_dumpFolder, folder.c_str(), kPathChars);
    ::SetUnhandledExceptionFilter(CrashFilter);
    std::set_terminate(OnTerminate);
}

void WriteMiniDump(EXCEPTION_POINTERS* pException, const std::wstring& strPath) {
    LoadDumpWriter();  // outside the filter, loading is safe
    WriteMiniDumpTo(pException, strPath.c_str());
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pException) {
    WriteMiniDumpTo(pException, nullptr);
    return EXCEPTION_CONTINUE_SEARCH;
}
