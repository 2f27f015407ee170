#pragma once
// The processes running on the machine, as one system snapshot lists them.
#include <windows.h>

#include <string>
#include <vector>

namespace zivo {

struct ProcessEntry {
    DWORD dwProcessId = 0;
    DWORD dwParentId = 0;
    std::wstring strExeName;  // the executable's file name, without folder
    // FILETIME units; 0 unless read for the entry (see process_facts.h): the
    // snapshot itself does not carry it.
    ULONGLONG ullCreationTime = 0;
};

// Every process of one snapshot, in the snapshot's order; FALSE (and nothing)
// when no snapshot can be taken.
BOOL SnapshotProcesses(std::vector<ProcessEntry>& processes);

// Whether some process other than dwParentId itself names it as its parent.
bool HasChildOf(const std::vector<ProcessEntry>& processes, DWORD dwParentId);

} // namespace zivo
