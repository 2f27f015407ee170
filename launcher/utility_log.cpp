#include "utility.h"

#include <cstdarg>

#include "handles.h"
#include "log_format.h"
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

} // namespace

std::wstring CUtility::GetTempFolder() {
    const std::wstring strTemp = ::GetTempFolder();
    return strTemp.empty() ? L"C:\\Windows\\Temp\\" : strTemp;
}

std::wstring CUtility::GetLogPath() {
    return GetTempFolder() + kLogFileName;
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
    // Opened for this one line only, so other runs and readers may share the file.
    zivo::CHandle file(::CreateFileW(GetLogPath().c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::wstring strData = strLine + L"\r\n";
    DWORD cbWritten = 0;
    ::WriteFile(file.Get(), strData.data(), static_cast<DWORD>(strData.size() * sizeof(wchar_t)),
                &cbWritten, nullptr);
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
    ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    WriteLog(L"[%s] OS %d.%d(%d) %s x64:%d", L"CUtility::OSInfo",
             static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
             static_cast<int>(version.dwBuildNumber), version.szCSDVersion, IsWow64() ? 1 : 0);
}
