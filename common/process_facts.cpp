/*
 * Reads a process's creation and exit times and its image path through Win32 calls.
 * ProcessCreationTime opens the process by id with limited query rights only long enough to read
 * its times.
 */
#include "process_facts.h"

#include <vector>

#include "handles.h"

namespace zivo {
namespace {

ULONGLONG FromFileTime(const FILETIME& time) {
    // Joins the two 32-bit halves into one 64-bit count of 100 ns units.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

ProcessTimes ReadProcessTimes(HANDLE hProcess) {
    FILETIME creation = {}, exit = {}, kernel = {}, user = {};
    // On failure both times are 0.
    if (!::GetProcessTimes(hProcess, &creation, &exit, &kernel, &user)) return {};
    return {FromFileTime(creation), FromFileTime(exit)};
}

ULONGLONG ProcessCreationTime(DWORD dwProcessId) {
    const CHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    return process ? ReadProcessTimes(process.Get()).ullCreation : 0;
}

std::wstring ProcessImagePath(HANDLE hProcess) {
    // Long enough for any path the system reports.
    std::vector<wchar_t> path(32768, L'\0');
    DWORD cch = static_cast<DWORD>(path.size());
    // cch goes in as the buffer size and comes back as the number of characters written. A zero or
    // full count is treated as unknown.
    if (!::QueryFullProcessImageNameW(hProcess, 0, path.data(), &cch) || cch == 0 || cch >= path.size())
        return {};
    return std::wstring(path.data(), cch);
}

std::wstring ProcessImageFileName(HANDLE hProcess) {
    const std::wstring full = ProcessImagePath(hProcess);
    if (full.empty()) return {};
    // Both kinds of separator count. Example: C:\a\b.exe gives b.exe, and a path without a
    // separator is returned whole.
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

} // namespace zivo
