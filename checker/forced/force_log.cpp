/*
 * Formats a printf-style message into a fixed buffer, terminates it even when cut, and writes it
 * to the check log.
 */
#include "forced/force_log.h"

#include <cstdarg>
#include <cwchar>

#include "base/check_log.h"

void LogForceUinst(const wchar_t* format, ...) {
    wchar_t message[511];
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(message, 510, format, args);
    va_end(args);
    message[n < 0 ? 510 : n] = L'\0';
    WriteCheckLog(L"[ForceUinst] %s", message);
}
