#include "forced/updater_child.h"

#include <string>

#include "forced/force_log.h"
#include "forced/updater_calls_protocol.h"
#include "forced/updater_unregister.h"
#include "image_machine.h"
#include "base/crash_dump.h"

namespace {

// After the checker's dump, end with the exception code: the parent reads it, and
// the system's debugger or error report would only keep the removal waiting.
LONG WINAPI EndAfterDump(EXCEPTION_POINTERS* pException) {
    CrashFilter(pException);
    ::TerminateProcess(::GetCurrentProcess(), pException->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

DWORD RunUpdaterCalls(const wchar_t* pszTail) {
    ::SetUnhandledExceptionFilter(EndAfterDump);
    std::wstring strName, strProduct;
    if (!ParseUpdaterCallsArguments(pszTail ? pszTail : L"", strName, strProduct))
        return UPDATER_CALLS_BAD_ARGUMENTS;
    std::wstring strInstallPath;
    if (!GetUpdaterInstallPath(strInstallPath)) return UPDATER_CALLS_NO_INSTALL_PATH;

    UpdaterApi api;
    const std::wstring strLibrary = strInstallPath + L"\\NKWAPI.dll";
    if (!LoadUpdaterApi(strLibrary, api)) {
        // The parent logs the failure; the reason is known only here. A library of
        // the other bitness looks like any other failure without it.
        const DWORD dwError = ::GetLastError();
        LogForceUinst(L"..[UnInstallNKW] %s not loaded: %s", strLibrary.c_str(),
                      DescribeLibraryLoadFailure(dwError, ReadImageMachine(strLibrary), OwnImageMachine()).c_str());
        return UPDATER_CALLS_NOT_LOADED;
    }
    LogForceUinst(L"..[UnInstallNKW] ProductUnregister...Name:%s Product:%s", strName.c_str(),
                  strProduct.c_str());
    api.ProductUnregister()(strName.c_str(), strProduct.c_str());
    LogForceUinst(L"..[UnInstallNKW] PlatformUnregister...Name:%s", strName.c_str());
    api.PlatformUnregister()(strName.c_str());
    return UPDATER_CALLS_MADE;
}
