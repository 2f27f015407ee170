#pragma once
// Which desktop process may lend its user's token and environment. Any user can
// start a program named explorer.exe, in any session: only the Windows folder's
// explorer.exe in the session asked for counts (also System32's, where Wine
// keeps its desktop; both folders only administrators can write to).
#include <windows.h>

#include <string>
#include <vector>

#include "process_snapshot.h"

struct SExplorerCandidate {
    DWORD dwProcessId = 0;
    DWORD dwSessionId = 0;
    std::wstring strImagePath;  // full path; empty when it could not be read
};

// The first candidate in dwSessionId whose image is one of images (full paths,
// compared case-insensitively); 0 when none is.
DWORD ChooseExplorer(const std::vector<SExplorerCandidate>& candidates, DWORD dwSessionId,
                     const std::vector<std::wstring>& images);

// The system's own explorer.exe: in the Windows folder, and in System32.
std::vector<std::wstring> SystemExplorerImages();

// The processes named explorer.exe, in snapshot order, with their sessions and
// image paths as far as they can be read.
std::vector<SExplorerCandidate> ExplorerCandidates();

// The session and image path read through an open handle of the process.
SExplorerCandidate CandidateOf(HANDLE hProcess);

// Ids of the processes whose executable is explorer.exe (in any case), in the
// order given.
std::vector<DWORD> ExplorerProcessIds(const std::vector<zivo::ProcessEntry>& processes);

// Ids of every process whose executable is explorer.exe, in snapshot order.
BOOL FindExplorerProcesses(std::vector<DWORD>& processIds);
