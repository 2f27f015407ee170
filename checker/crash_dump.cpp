/*
 * Writes a minidump of this process when an exception goes unhandled. InstallCrashHandling fills
 * the fixed prefix and folder buffers and then installs CrashFilter. The filter calls
 * WriteMiniDump, which names the file from folder, prefix, local time and process id. It writes
 * the dump with a callback that leaves out the modules that no captured memory refers to.
 */
#include "crash_dump.h"

#include <dbghelp.h>
#include <shlobj.h>

#include <cwchar>

#include "handles.h"
#include "module_info.h"
#include "temp_folder.h"

namespace {

constexpr DWORD kPathChars = 260;

// Set before the filter is installed and only read by it afterwards. Fixed
// buffers: a crashing process must not need the heap to find its dump's name.
wchar_t g_dumpPrefix[64] = L"Vetra_";
wchar_t g_dumpFolder[kPathChars + 16] = L"";

std::wstring SystemTempFolder() {
    std::wstring folder = GetTempFolder();
    // The file name adds its own separator.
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

} // namespace

std::wstring FormatDumpFileName(const std::wstring& folder, const std::wstring& prefix,
                                const SYSTEMTIME& time, DWORD processId) {
    wchar_t name[kPathChars] = {};
    // A count of kPathChars - 1 leaves the zero-filled last element as the terminator when the
    // name is cut. The name has the form \prefix_YYYYMMDD_HH_MM_SS_pid.dmp.
    _snwprintf(name, kPathChars - 1, L"\\%s_%04d%02d%02d_%02d_%02d_%02d_%d.dmp", prefix.c_str(),
               time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
               static_cast<int>(processId));
    return folder + name;
}

std::wstring GetDumpFolder() {
    return g_dumpFolder;
}

void InstallCrashHandling() {
    DWORD low = 0, high = 0;
    std::wstring version;
    if (GetModuleVersion(&low, &high, &version, VERSION_KIND_FILE))
        _snwprintf(g_dumpPrefix, 63, L"Vetra_%s", version.c_str());
    const std::wstring folder = SystemTempFolder();
    // The buffer is 16 characters longer than the count copied, so a folder that is cut still ends
    // in zeros.
    wcsncpy(g_dumpFolder, folder.c_str(), kPathChars);
    ::SetUnhandledExceptionFilter(CrashFilter);
}

void WriteMiniDump(EXCEPTION_POINTERS* pException, const std::wstring& strPath) {
    std::wstring path = strPath;
    if (path.empty()) {
        std::wstring folder = GetDumpFolder();
        if (folder.empty()) {
            // With no dump folder set, the dump goes into the module's own folder.
            folder = GetModulePath();
            CutLastPathPart(folder);
        }
        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);  // fails harmlessly if present
        SYSTEMTIME now = {};
        ::GetLocalTime(&now);
        path = FormatDumpFileName(folder, g_dumpPrefix, now, ::GetCurrentProcessId());
    }

    // CREATE_ALWAYS replaces a dump of the same name; if the file cannot be opened, no dump is
    // written.
    zivo::CHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;

    MINIDUMP_EXCEPTION_INFORMATION exceptionInfo = {};
    exceptionInfo.ThreadId = ::GetCurrentThreadId();
    exceptionInfo.ExceptionPointers = pException;
    exceptionInfo.ClientPointers = FALSE;  // the pointers are in this process
    MINIDUMP_CALLBACK_INFORMATION callback = {};
    callback.CallbackRoutine = DumpCallback;
    // Scanning memory is what lets the callback tell referenced modules apart. Indirect memory
    // adds what the captured memory points to.
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory |
                                                 MiniDumpWithIndirectlyReferencedMemory);
    ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), type,
                        pException ? &exceptionInfo : nullptr, nullptr, &callback);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pException) {
    WriteMiniDump(pException, L"");
    // Continuing the search passes the crash on to the next handler, or to the system, once the
    // dump is written.
    return EXCEPTION_CONTINUE_SEARCH;
}
