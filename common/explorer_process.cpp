/*
 * Finds the desktop process of a session whose token may be borrowed: a snapshot yields the ids of
 * processes named explorer.exe, each is opened to read its session and full image path, and
 * ChooseExplorer accepts only a candidate in the asked session whose path is one of the system's
 * own explorer.exe images. A name match alone never decides, since any program can be called
 * explorer.exe. Processes that cannot be opened are left out of the candidates.
 */
#include "explorer_process.h"

#include "handles.h"
#include "process_facts.h"
#include "process_snapshot.h"
#include "system_folders.h"

DWORD ChooseExplorer(const std::vector<SExplorerCandidate>& candidates, DWORD dwSessionId,
                     const std::vector<std::wstring>& images) {
    for (const SExplorerCandidate& candidate : candidates) {
        if (candidate.dwSessionId != dwSessionId || candidate.dwProcessId == 0) continue;
        for (const std::wstring& image : images) {
            // Equal lengths are checked first so the ordinal comparison covers both whole strings;
            // its TRUE ignores case, so "C:\WINDOWS\Explorer.EXE" matches
            // "C:\Windows\explorer.exe".
            if (!image.empty() && candidate.strImagePath.size() == image.size() &&
                ::CompareStringOrdinal(candidate.strImagePath.c_str(), static_cast<int>(image.size()),
                                       image.c_str(), static_cast<int>(image.size()), TRUE) == CSTR_EQUAL)
                return candidate.dwProcessId;
        }
    }
    return 0;
}

std::vector<std::wstring> SystemExplorerImages() {
    std::vector<std::wstring> images;
    for (const std::wstring& folder : {GetWindowsFolder(), GetSystemFolder()})
        if (!folder.empty()) images.push_back(folder + L"\\explorer.exe");
    return images;
}

SExplorerCandidate CandidateOf(HANDLE hProcess) {
    SExplorerCandidate candidate;
    candidate.dwProcessId = ::GetProcessId(hProcess);
    // Unknown sessions never match the one asked for.
    if (candidate.dwProcessId == 0 ||
        !::ProcessIdToSessionId(candidate.dwProcessId, &candidate.dwSessionId))
        candidate.dwSessionId = static_cast<DWORD>(-1);
    candidate.strImagePath = zivo::ProcessImagePath(hProcess);
    return candidate;
}

std::vector<SExplorerCandidate> ExplorerCandidates() {
    std::vector<SExplorerCandidate> candidates;
    std::vector<DWORD> processIds;
    if (!FindExplorerProcesses(processIds)) return candidates;
    for (DWORD dwProcessId : processIds) {
        const zivo::CHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
        if (process) candidates.push_back(CandidateOf(process.Get()));
    }
    return candidates;
}

std::vector<DWORD> ExplorerProcessIds(const std::vector<zivo::ProcessEntry>& processes) {
    std::vector<DWORD> processIds;
    for (const zivo::ProcessEntry& process : processes) {
        // Only the executable name is compared here, which is why ChooseExplorer checks the full
        // path.
        if (::lstrcmpiW(process.strExeName.c_str(), L"explorer.exe") == 0)
            processIds.push_back(process.dwProcessId);
    }
    return processIds;
}

BOOL FindExplorerProcesses(std::vector<DWORD>& processIds) {
    // Cleared first so a failed snapshot leaves no ids from an earlier call.
    processIds.clear();
    std::vector<zivo::ProcessEntry> processes;
    if (!zivo::SnapshotProcesses(processes)) return FALSE;
    processIds = ExplorerProcessIds(processes);
    return TRUE;
}
