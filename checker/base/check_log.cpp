#include "base/check_log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "handles.h"
#include "log_folder.h"
#include "text.h"

namespace {

constexpr size_t kMessageBufferChars = 1024;
constexpr size_t kTimeBufferChars = 128;

// Whether the last line found the line lock held for the whole limit.
std::atomic<bool> g_bLockWasBusy{false};
// What this process has waited for the line lock so far.
std::atomic<DWORD> g_dwLockWaitSpentMs{0};

constexpr wchar_t kCheckLogName[] = L"Vetra.log";
constexpr zivo::OwnFileAccess kLineAccess = {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, false};

// The folder of the log, held for the process (the checker writes its lines from
// one thread), and the refused folder the log has said it stands in for.
struct LogPlace {
    zivo::CLogFolderChoice folder;
    std::wstring strNoticed;
};
LogPlace g_place;

// The name this process writes a line to when the log's own name cannot be had
// for it: one per process, so that those lines stay together.
struct Sibling {
    std::wstring strFor;   // the log path it stands in for
    std::wstring strName;  // its name in that folder
};
Sibling g_sibling;

const zivo::SLogFolder& ChosenFolder() { return g_place.folder.Current(); }

void WriteText(HANDLE hFile, const std::wstring& text) {
    // The wide characters go to the file as they are: UTF-16LE, no conversion; one
    // write for the line and its end.
    DWORD written = 0;
    ::WriteFile(hFile, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

std::wstring NoticeLine(const std::wstring& message) {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    return FormatCheckLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(), FormatLogTime(now), message,
                              ERROR_SUCCESS) +
           L"\r\n";
}

// The log file at strPath (folder hFolder, whose path is strFolder), opened for one
// line: its own name whenever it can be had, else this process's sibling. A
// sibling made now starts with a line saying why, and so does the first line of a
// log that stands in for a refused temporary folder.
zivo::CHandle OpenForLine(HANDLE hFolder, const std::wstring& strFolder, const std::wstring& strName,
                          const std::wstring& strPath, const std::wstring& strRefused) {
    zivo::CHandle file(zivo::OpenOwnFileIn(hFolder, strName.c_str(), kLineAccess));
    if (file) {
        if (!strRefused.empty() && g_place.strNoticed != strRefused) {
            g_place.strNoticed = strRefused;
            WriteText(file.Get(),
                      NoticeLine(strRefused + L" is not the folder it names, this run logs here:" + strPath));
        }
        return file;
    }
    if (g_sibling.strFor == strPath)
        return zivo::CHandle(zivo::OpenOwnFileIn(hFolder, g_sibling.strName.c_str(), kLineAccess));
    std::wstring strUsed;
    file = zivo::CreateSiblingOf(hFolder, strName, kLineAccess, &strUsed);
    if (file) {
        g_sibling = {strPath, strUsed};
        WriteText(file.Get(), NoticeLine(strPath + L" is not the checker's own file, this run logs here:" + strFolder +
                                         strUsed));
    }
    return file;
}

} // namespace

std::wstring GetCheckLogPath() {
    // Without any folder there is no log: never a path relative to whatever folder
    // is current.
    const zivo::SLogFolder& folder = ChosenFolder();
    return folder.path.empty() ? std::wstring() : folder.path + kCheckLogName;
}

std::wstring GetCheckLogFolder() { return ChosenFolder().path; }

HANDLE CheckLogFolderHandle() { return ChosenFolder().handle.Get(); }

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

std::wstring CheckLogLockName(const std::wstring& path) {
    // A name may hold no backslash: the path goes in as its FNV-1a hash.
    std::wstring upper = path;
    ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t unit : upper) {
        hash ^= static_cast<uint16_t>(unit);
        hash *= 1099511628211ull;
    }
    wchar_t name[64] = {};
    _snwprintf(name, 63, L"Local\\VetragoCheckLog-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

DWORD CheckLogLockWaitMs(DWORD dwSpentMs, bool bLastWasBusy) {
    if (bLastWasBusy || dwSpentMs >= kCheckLogWaitBudgetMs) return 0;
    return std::min(kCheckLogBusyLimitMs, kCheckLogWaitBudgetMs - dwSpentMs);
}

DWORD CheckLogWaitCost(ULONGLONG waitedMs) {
    if (waitedMs <= kCheckLogWaitGraceMs) return 0;
    return static_cast<DWORD>(std::min<ULONGLONG>(waitedMs - kCheckLogWaitGraceMs, kCheckLogWaitBudgetMs));
}

void ResetCheckLogLockBudget() {
    g_dwLockWaitSpentMs = 0;
    g_bLockWasBusy = false;
}

void AppendCheckLogLine(const std::wstring& path, const std::wstring& line) {
    if (path.empty()) return;
    // Two processes of a run (a removal's child among them) append to the same
    // file, and appending alone does not keep their lines apart: each line is
    // written holding the checkers' line lock. A lock not had within the limit
    // (held by something that is no checker) does not cost the line: it is
    // written without, and the next lines only try the lock until one gets it.
    zivo::CHandle lock(::CreateMutexW(nullptr, FALSE, CheckLogLockName(path).c_str()));
    bool bOwned = false;
    if (lock) {
        const ULONGLONG start = ::GetTickCount64();
        const DWORD dwWait =
            ::WaitForSingleObject(lock.Get(), CheckLogLockWaitMs(g_dwLockWaitSpentMs, g_bLockWasBusy));
        g_dwLockWaitSpentMs += CheckLogWaitCost(::GetTickCount64() - start);
        bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
        g_bLockWasBusy = dwWait == WAIT_TIMEOUT;
    }
    // Never through a second name or a link a user put at the log's name, nor
    // through a folder that is a link.
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        const std::wstring strFolder = path.substr(0, slash + 1);
        const zivo::SLogFolder& chosen = ChosenFolder();
        zivo::CHandle own;
        HANDLE hFolder = chosen.handle.Get();
        if (!chosen.handle || !zivo::SameTextNoCase(strFolder, chosen.path)) {
            own.Reset(zivo::OpenOwnFolder(strFolder.c_str()));
            hFolder = own.Get();
        }
        if (hFolder != nullptr && hFolder != INVALID_HANDLE_VALUE) {
            const zivo::CHandle file = OpenForLine(hFolder, strFolder, path.substr(slash + 1), path,
                                                   own ? std::wstring() : chosen.refused);
            if (file) WriteText(file.Get(), line + L"\r\n");
        }
    }
    if (bOwned) ::ReleaseMutex(lock.Get());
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
    const zivo::SLogFolder& folder = ChosenFolder();
    if (!folder.handle) return;
    // The whole size counts: a log past 4 GiB must not escape the trim by its low
    // part. Only the checker's own log goes, through a handle on it.
    zivo::DeleteOwnFileIf(folder.handle.Get(), kCheckLogName, [](ULONGLONG size) { return size > kCheckLogTrimBytes; });
}
