#include "run/check_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "temp_folder.h"

namespace {

constexpr size_t kMessageBufferChars = 1024;
constexpr size_t kTimeBufferChars = 128;

} // namespace

std::wstring GetCheckLogPath() {
    // Without any temporary folder there is no log: never a path relative to
    // whatever folder is current.
    const std::wstring strTemp = GetTempFolder();
    return strTemp.empty() ? std::wstring() : strTemp + L"Vetra.log";
}

std::wstring FormatLogTime(const SYSTEMTIME& time) {
    // From the system's local time, not a time_t: a 32-bit build's time_t ends in 2038.
    wchar_t buffer[kTimeBufferChars] = {};
    const int cch = _snwprintf(buffer, kTimeBufferChars - 1, L"%04u-%02u-%02u %02u:%02u:%02u", time.wYear,
                               time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    if (cch <= 0 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 || time.wHour > 23 ||
        time.wMinute > 59 || time.wSecond > 59)
        return {};
    return buffer;
}

std::wstring FormatCheckLogLine(DWORD processId, DWORD threadId, const std::wstring& timeText,
                                const std::wstring& message, DWORD lastError) {
    std::wstring line = L"[VETRAGO_EX][";
    line += std::to_wstring(static_cast<int>(processId));
    line += L':';
    line += std::to_wstring(static_cast<int>(threadId));
    line += L']';
    line += timeText;
    line += L"  ";
    line += message;
    line += L"  Err:";
    line += std::to_wstring(static_cast<int>(lastError));
    return line;
}

void AppendCheckLogLine(const std::wstring& path, const std::wstring& line) {
    if (path.empty()) return;
    FILE* file = _wfopen(path.c_str(), L"ab+");
    if (!file) return;
    // The wide characters go to the file as they are: UTF-16LE, no conversion.
    const std::wstring text = line + L"\r\n";
    fwrite(text.data(), sizeof(wchar_t), text.size(), file);
    fclose(file);
}

void WriteCheckLog(const wchar_t* format, ...) {
    wchar_t message[kMessageBufferChars] = {};
    va_list args;
    va_start(args, format);
    // The runtime's own formatter: "%s" takes a wide string here, as in every
    // format of this program. A longer message is cut, never overrun.
    _vsnwprintf(message, kCheckLogMessageChars, format, args);
    va_end(args);
    message[kCheckLogMessageChars] = L'\0';

    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const std::wstring timeText = FormatLogTime(now);
    const DWORD lastError = ::GetLastError();
    const std::wstring line = FormatCheckLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(),
                                                 timeText, message, lastError);
    ::OutputDebugStringW(line.c_str());
    AppendCheckLogLine(GetCheckLogPath(), line);
    // Logging must not disturb the error code the caller goes on to inspect.
    ::SetLastError(lastError);
}

void TrimCheckLog() {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    const std::wstring path = GetCheckLogPath();
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    // The whole size counts: a log past 4 GiB must not escape the trim by its low part.
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kCheckLogTrimBytes)
        ::DeleteFileW(path.c_str());
}
