/*
 * Builds the launcher log's text without touching the log file. A printf-style message is
 * formatted into a fixed buffer and cut at kMaxLogMessageChars. FormatLogLine frames it with the
 * process id, the time and the last error. DescribeFileError pairs a system description with the
 * file it names.
 */
#include "log_format.h"

#include <cwchar>

namespace ostrel {

std::wstring FormatLogMessageV(const wchar_t* pszFormat, va_list args) {
    // One more element than the limit, zero-filled, so the last character is always a terminator.
    wchar_t szMessage[kMaxLogMessageChars + 1] = {};
    // Writes at most kMaxLogMessageChars characters and leaves the terminator to us
    // when the text is longer.
    _vsnwprintf(szMessage, kMaxLogMessageChars, pszFormat, args);
    szMessage[kMaxLogMessageChars] = L'\0';
    return szMessage;
}

std::wstring FormatLogMessage(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::wstring strMessage = FormatLogMessageV(pszFormat, args);
    va_end(args);
    return strMessage;
}

std::wstring FormatLogLine(DWORD dwProcessId, const SYSTEMTIME& time, const std::wstring& strMessage,
                           DWORD dwLastError) {
    wchar_t szHead[64] = {};
    // The head ends in two blanks that separate it from the message.
    std::swprintf(szHead, 64, L"[%d]%04u-%02u-%02u %02u:%02u:%02u  ", static_cast<int>(dwProcessId),
                  time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    wchar_t szTail[32] = {};
    std::swprintf(szTail, 32, L" (Last=%d)", static_cast<int>(dwLastError));
    return szHead + strMessage + szTail;
}

std::wstring DescribeFileError(const std::wstring& strSystemText, const std::wstring& strFile) {
    std::wstring strText = strSystemText;
    // System descriptions end in a line break and blanks; those are stripped, so the colon form
    // stays on one line.
    while (!strText.empty() && (strText.back() == L'\r' || strText.back() == L'\n' ||
                                strText.back() == L' '))
        strText.pop_back();
    // A description of nothing but line ends and blanks counts as none.
    if (strText.empty()) return {};
    return strFile + L": " + strText;
}

} // namespace ostrel
