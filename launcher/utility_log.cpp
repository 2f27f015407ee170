#include "utility.h"

#include <cstdarg>

#include "handles.h"
#include "log_format.h"
#include "own_file.h"
#include "temp_folder.h"

namespace {

constexpr wchar_t kLogFileName[] = L"unpack.log";
constexpr size_t kMaxFileErrorChars = 1024;

// Restores the calling thread's last error when the logging call ends.
class CKeepLastError {
public:
    CKeepLastError() : m_dwError(::GetLastError()) {}
    ~CKeepLastError() { ::SetLastError(m_dwError); }
    DWORD Get() const { return m_dwError; }
private:
    DWORD m_dwError;
};

// The log stays open from its first line to the end of the run: one safe open
// instead of one per line. Tests change the temporary folder between cases, so a
// new path opens the file anew.
struct LogFile {
    std::wstring strPath;  // the name asked for
    std::wstring strUsed;  // the name written: strPath, or a sibling when it was not the launcher's own
    zivo::CHandle handle;
};
LogFile g_log;

// Each line goes to the file at once, so that a reader following the log sees it.
void WriteLine(const std::wstring& strLine) {
    if (!g_log.handle) return;
    const std::wstring strData = strLine + L"\r\n";
    DWORD cbWritten = 0;
    ::WriteFile(g_log.handle.Get(), strData.data(), static_cast<DWORD>(strData.size() * sizeof(wchar_t)),
                &cbWritten, nullptr);
}

} // namespace

std::wstring CUtility::GetTempFolder() {
    return ::GetTempFolder();
}

std::wstring CUtility::GetLogPath() {
    const std::wstring strTemp = GetTempFolder();
    return strTemp.empty() ? std::wstring() : strTemp + kLogFileName;
}

void CUtility::WriteLog(const wchar_t* pszFormat, ...) {
    const CKeepLastError lastError;
    va_list args;
    va_start(args, pszFormat);
    const std::wstring strMessage = ostrel::FormatLogMessageV(pszFormat, args);
    va_end(args);

    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const std::wstring strLine =
        ostrel::FormatLogLine(::GetCurrentProcessId(), now, strMessage, lastError.Get());
    ::OutputDebugStringW(strLine.c_str());
    AppendLogLine(strLine);
}

void CUtility::AppendLogLine(const std::wstring& strLine) {
    const std::wstring strPath = GetLogPath();
    if (strPath != g_log.strPath) {
        g_log.handle.Reset();
        g_log.strPath = strPath;
        // A name that cannot be made the launcher's own file (a user made it first
        // and holds it) leaves the lines to a fresh name beside it, whose first line
        // says so; when not even that can be had, they reach the debugger output only.
        if (!strPath.empty())
            g_log.handle = ostrel::OpenOwnFileOrSibling(strPath, ostrel::OwnFileMode::Append, &g_log.strUsed);
        if (g_log.handle && g_log.strUsed != strPath) {
            SYSTEMTIME now = {};
            ::GetLocalTime(&now);
            WriteLine(ostrel::FormatLogLine(::GetCurrentProcessId(), now,
                                            L"[CUtility::AppendLogLine] " + strPath +
                                                L" is not the launcher's own file, this run logs here:" +
                                                g_log.strUsed,
                                            ERROR_SUCCESS));
        }
    }
    WriteLine(strLine);
}

void CUtility::CloseLog() {
    g_log.handle.Reset();
    g_log.strPath.clear();
    g_log.strUsed.clear();
}

void CUtility::FileException(DWORD dwError, const std::wstring& strFile) {
    if (dwError == ERROR_SUCCESS) return;
    wchar_t szSystem[kMaxFileErrorChars] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                     0, szSystem, kMaxFileErrorChars, nullptr);
    std::wstring strDescription = ostrel::DescribeFileError(szSystem, strFile);
    if (strDescription.empty()) return;
    if (strDescription.size() > kMaxFileErrorChars) strDescription.resize(kMaxFileErrorChars);
    ::SetLastError(dwError);
    WriteLog(L"[%s] %s", L"CUtility::FileException", strDescription.c_str());
}

void CUtility::OSInfo() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
        WriteLog(L"[%s] OS unknown x64:%d", L"CUtility::OSInfo", IsWow64() ? 1 : 0);
        return;
    }
    WriteLog(L"[%s] OS %d.%d(%d) %s x64:%d", L"CUtility::OSInfo",
             static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
             static_cast<int>(version.dwBuildNumber), version.szCSDVersion, IsWow64() ? 1 : 0);
}
