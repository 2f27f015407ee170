/*
 * Lists every process in one Toolhelp snapshot into a vector, which is cleared first so that it is
 * empty on failure. HasChildOf then searches that list for children. The creation time of each
 * entry stays 0 here.
 */
#include "process_snapshot.h"

#include <tlhelp32.h>

#include "handles.h"

namespace zivo {

BOOL SnapshotProcesses(std::vector<ProcessEntry>& processes) {
    processes.clear();
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return FALSE;
    PROCESSENTRY32W entry = {};
    // dwSize must be set before Process32FirstW, or the enumeration does not start.
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = ::Process32FirstW(snapshot.Get(), &entry); bMore;
         bMore = ::Process32NextW(snapshot.Get(), &entry)) {
        // The name field is a fixed array: read no further than it holds.
        const size_t cchName = ::wcsnlen(entry.szExeFile, MAX_PATH);
        processes.push_back(
            {entry.th32ProcessID, entry.th32ParentProcessID, std::wstring(entry.szExeFile, cchName)});
    }
    return TRUE;
}

bool HasChildOf(const std::vector<ProcessEntry>& processes, DWORD dwParentId) {
    for (const ProcessEntry& process : processes)
        if (process.dwParentId == dwParentId && process.dwProcessId != dwParentId) return true;
    return false;
}

} // namespace zivo
