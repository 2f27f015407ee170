/*
 * Both CForceUninstaller methods only log the request and return 0, so every forced removal and
 * service set-up reports failure; LogForceUinst writes the prefixed lines.
 */
#include "force_uninstaller.h"

#include <cstdarg>
#include <cwchar>

#include "check_log.h"

void LogForceUinst(const wchar_t* format, ...) {
    wchar_t message[511];
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(message, 510, format, args);
    va_end(args);
    // When the message reaches 510 characters the count is negative or 510, so the terminator is
    // set explicitly at index 510 at most.
    message[n < 0 ? 510 : n] = L'\0';
    WriteCheckLog(L"[ForceUinst] %s", message);
}

// The removal steps are not built yet: report failure, never pretend success.
int CForceUninstaller::ForceUninstall(const std::wstring& strProductCode, int nKind) {
    LogForceUinst(L"ForceUninstall - TVS:%d GUID:%s", nKind, strProductCode.c_str());
    LogForceUinst(L"ForceUninstall - not available in this build");
    return 0;
}

int CForceUninstaller::ExecuteProcess(const std::wstring& strProductCode) {
    LogForceUinst(L"ExecuteProcess - service set-up for %s not available in this build",
                  strProductCode.c_str());
    return 0;
}
