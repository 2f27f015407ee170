/*
 * Writes a minidump of the current process through DbgHelp's MiniDumpWriteDump, which is resolved
 * once into a file-scope pointer and only read after that. LoadMiniDumpWriter has to run first,
 * and WriteProcessMiniDump returns false until it has. WriteProcessMiniDump passes the exception
 * pointers and a callback that decides which modules go into the dump. FormatDumpPath builds the
 * dump file's name in a caller's buffer. CaptureSyntheticException fills exception pointers when
 * no structured exception exists, so the writer gets the same kind of input either way.
 */
#include "minidump.h"

#include <dbghelp.h>

#include <cwchar>

#include "system_library.h"

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);
// Set once before any crash, only read afterwards; the library stays loaded.
MiniDumpWriteDumpFn g_pfnWriteDump = nullptr;

// Modules go into the dump only when the captured memory refers to them.
BOOL CALLBACK DumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
    // Without both structures there is nothing to read or set, so the callback refuses at once.
    if (!input || !output) return FALSE;
    switch (input->CallbackType) {
    case ModuleCallback:
        // The writer sets ModuleReferencedByMemory on modules that the scanned memory points into.
        // Every other module has its ModuleWriteModule bit cleared, which leaves it out of the
        // dump.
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

bool LoadMiniDumpWriter() {
    // A second call reuses the pointer already resolved. The library is never freed, so the
    // pointer stays valid.
    if (g_pfnWriteDump != nullptr) return true;
    if (const HMODULE hDbgHelp = LoadSystemLibrary(L"dbghelp.dll"))
        g_pfnWriteDump = reinterpret_cast<MiniDumpWriteDumpFn>(
            reinterpret_cast<void*>(::GetProcAddress(hDbgHelp, "MiniDumpWriteDump")));
    return g_pfnWriteDump != nullptr;
}

bool WriteProcessMiniDump(HANDLE hFile, EXCEPTION_POINTERS* pException) {
    // Read once into a local, so the call below uses the same value that was checked.
    const MiniDumpWriteDumpFn pfnWriteDump = g_pfnWriteDump;
    if (pfnWriteDump == nullptr) return false;
    MINIDUMP_EXCEPTION_INFORMATION exceptionInfo = {};
    // ThreadId has to be the thread the exception pointers belong to, so this is meant to be
    // called on that thread.
    exceptionInfo.ThreadId = ::GetCurrentThreadId();
    exceptionInfo.ExceptionPointers = pException;
    exceptionInfo.ClientPointers = FALSE;  // the pointers are in this process
    MINIDUMP_CALLBACK_INFORMATION callback = {};
    callback.CallbackRoutine = DumpCallback;
    // MiniDumpScanMemory lets the writer mark which modules memory refers to, and the callback
    // reads that mark. MiniDumpWithIndirectlyReferencedMemory adds the memory that stack values
    // point to.
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory | MiniDumpWithIndirectlyReferencedMemory);
    // With null pException, no exception stream is written.
    return pfnWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), hFile, type,
                        pException ? &exceptionInfo : nullptr, nullptr, &callback) != FALSE;
}

void FormatDumpPath(wchar_t* pszPath, size_t cchPath, const wchar_t* pszFolder, const wchar_t* pszPrefix,
                    const SYSTEMTIME& time, DWORD processId) {
    if (cchPath == 0) return;
    // _snwprintf writes no terminator when the text fills its count. The last slot is therefore
    // set first and the count passed is one less, so that NUL survives. Example: with cchPath 10
    // and a 30-character path, the buffer holds nine characters and the NUL.
    pszPath[cchPath - 1] = L'\0';
    // Every date and time field is zero-padded to its width, so month 3 and hour 7 come out as 03
    // and 07.
    _snwprintf(pszPath, cchPath - 1, L"%s\\%s_%04d%02d%02d_%02d_%02d_%02d_%d.dmp", pszFolder, pszPrefix,
               time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
               static_cast<int>(processId));
}

void CaptureSyntheticException(SyntheticException& exception, DWORD dwCode) {
    // Cleared first, so every field not set below is zero, including the parameter count and the
    // chained record.
    exception = {};
    exception.record.ExceptionCode = dwCode;
    exception.record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    ::RtlCaptureContext(&exception.context);
    // The address comes from the captured context, so the record and the context agree on where it
    // happened.
    exception.record.ExceptionAddress = reinterpret_cast<void*>(
#ifdef _WIN64
        exception.context.Rip
#else
        exception.context.Eip
#endif
    );
    // The pointers refer to members of the same object. The object must outlive the dump write and
    // must not be copied, because a copy would still point at the original's record and context.
    exception.pointers = {&exception.record, &exception.context};
}
