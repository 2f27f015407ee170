#include "utility.h"

#include <cstdarg>

#include "handles.h"
#include "log_format.h"
#include "log_folder.h"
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
// new temporary folder opens the folder and the file anew.
struct LogFile {
    zivo::CLogFolderChoice folder;
    bool bFileTried = false;
    std::wstring strUsed;    // the name written: "unpack.log", or a sibling when it was not the launcher's own
    zivo::CHandle handle;
};
LogFile g_log;

constexpr zivo::OwnFileAccess kLogAccess = {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, false};

// Each line goes to the file at once, so that a reader following the log sees it.
void WriteLine(const std::wstring& strLine) {
    if (!g_log.handle) return;
    const std::wstring strData = strLine + L"\r\n";
    DWORD cbWritten = 0;
    ::WriteFile(g_log.handle.Get(), strData.data(), static_cast<DWORD>(strData.size() * sizeof(wchar_t)),
                &cbWritten, nullptr);
}

void WriteNotice(const std::wstring& strMessage) {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    WriteLine(ostrel::FormatLogLine(::GetCurrentProcessId(), now, L"[CUtility::AppendLogLine] " + strMessage,
                                    ERROR_SUCCESS));
}

// The log's folder; a new one closes the file of the old.
const zivo::SLogFolder& ChooseFolder() {
    bool bChanged = false;
    const zivo::SLogFolder& folder = g_log.folder.Current(&bChanged);
    if (bChanged) {
        g_log.handle.Reset();
        g_log.strUsed.clear();
        g_log.bFileTried = false;
    }
    return folder;
}

// A name that cannot be made the launcher's own file (a user made it first and
// holds it) leaves the lines to a fresh name beside it, and a temporary folder that
// is a link leaves them to the Windows folder's Temp; the first line says so. When
// not even that can be had, they reach the debugger output only.
void OpenLogFile() {
    const zivo::SLogFolder& folder = ChooseFolder();
    if (g_log.bFileTried) return;
    g_log.bFileTried = true;
    if (!folder.handle) return;
    g_log.handle = zivo::OpenOwnFileOrSibling(folder.handle.Get(), kLogFileName, kLogAccess, &g_log.strUsed);
    if (!g_log.handle) return;
    if (!folder.refused.empty())
        WriteNotice(folder.refused + L" is not the folder it names, this run logs here:" + folder.path +
                    g_log.strUsed);
    else if (g_log.strUsed != kLogFileName)
        WriteNotice(folder.path + kLogFileName + L" is not the launcher's own file, this run logs here:" +
                    folder.path + g_log.strUsed);
}

} // namespace

std::wstring CUtility::GetTempFolder() {
    return ::GetTempFolder();
}

std::wstring CUtility::GetLogFolder() { return ChooseFolder().path; }

std::wstring CUtility::GetLogPath() {
    const std::wstring strFolder = GetLogFolder();
    return strFolder.empty() ? std::wstring() : strFolder + kLogFileName;
}

zivo::CHandle CUtility::OpenBesideLog(const std::wstring& strName, const zivo::OwnFileAccess& access,
                                      std::wstring* pstrUsedPath) {
    pstrUsedPath->clear();
    const zivo::SLogFolder& folder = ChooseFolder();
    if (!folder.handle) return {};
    std::wstring strUsed;
    zivo::CHandle file = zivo::OpenOwnFileOrSibling(folder.handle.Get(), strName, access, &strUsed);
    if (file) *pstrUsedPath = folder.path + strUsed;
    return file;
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
    OpenLogFile();
    WriteLine(strLine);
}

void CUtility::CloseLog() {
    g_log.handle.Reset();
    g_log.folder.Forget();
    g_log.strUsed.clear();
    g_log.bFileTried = false;
}

std::wstring CUtility::DescribeError(DWORD dwError, const std::wstring& strFile) {
    wchar_t szSystem[kMaxFileErrorChars] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                     0, szSystem, kMaxFileErrorChars, nullptr);
    std::wstring strDescription = ostrel::DescribeFileError(szSystem, strFile);
    if (strDescription.size() > kMaxFileErrorChars) strDescription.resize(kMaxFileErrorChars);
    return strDescription;
}

void CUtility::FileException(DWORD dwError, const std::wstring& strFile) {
    if (dwError == ERROR_SUCCESS) return;
    const std::wstring strDescription = DescribeError(dwError, strFile);
    if (strDescription.empty()) return;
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
