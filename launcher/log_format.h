#pragma once
// Text of the launcher log, kept apart from the file so it can be checked as such.
#include <windows.h>
#include <cstdarg>
#include <string>

namespace ostrel {

// A message longer than this is cut here.
constexpr size_t kMaxLogMessageChars = 1022;

// printf-style; wide-character conventions of the system library (%s is a wide text).
std::wstring FormatLogMessageV(const wchar_t* pszFormat, va_list args);
std::wstring FormatLogMessage(const wchar_t* pszFormat, ...);

// "[pid]YYYY-MM-DD hh:mm:ss  message (Last=error)", without line end.
std::wstring FormatLogLine(DWORD dwProcessId, const SYSTEMTIME& time, const std::wstring& strMessage,
                           DWORD dwLastError);

// The file error text of the log: the system's description and the file it concerns.
// Empty when the system has no description.
std::wstring DescribeFileError(const std::wstring& strSystemText, const std::wstring& strFile);

} // namespace ostrel
