#pragma once
// Which processes an ended uninstaller left behind are waited for, and how long.
// Decisions over plain data; the waiting itself is RunUninstall's.
#include <windows.h>

#include <string>
#include <vector>

#include "process_snapshot.h"

// How long a left-behind process that is neither a copy of the uninstaller nor
// Windows Installer is waited for, counted from the uninstaller's end.
inline constexpr DWORD kLeftBehindLimitMs = 10 * 60 * 1000;

// What the checker read of the uninstaller through its handle.
struct SUninstallerFacts {
    DWORD dwProcessId = 0;
    ULONGLONG ullCreationTime = 0;  // FILETIME units; 0: not known
    ULONGLONG ullExitTime = 0;      // 0: not known
    std::wstring strExeName;        // its image's file name, without folder
};

enum class LeftBehindWait {
    // Not the uninstaller's child: another parent, one that could not be opened,
    // or one created outside the uninstaller's life by a process that had the
    // same id before or after it (ids are reused).
    None,
    // A copy of the uninstaller (same executable file name) or Windows Installer:
    // abandoning one half-way can leave the product half removed.
    Unlimited,
    // Anything else the uninstaller started: waited for up to the limit.
    Bounded,
};

// process.ullCreationTime must have been read (0 counts as "could not be opened").
LeftBehindWait LeftBehindWaitFor(const zivo::ProcessEntry& process, const SUninstallerFacts& uninstaller);

enum class LeftBehindStep {
    Done,    // nothing left to wait for
    Wait,    // look again later
    GiveUp,  // only bounded processes remain and the limit has passed
};

struct SLeftBehindVerdict {
    LeftBehindStep step = LeftBehindStep::Done;
    std::vector<zivo::ProcessEntry> abandoned;  // with GiveUp: the processes still running
};

// One look at the processes, ullElapsedMs after the uninstaller ended.
SLeftBehindVerdict JudgeLeftBehind(const std::vector<zivo::ProcessEntry>& processes,
                                   const SUninstallerFacts& uninstaller, ULONGLONG ullElapsedMs,
                                   ULONGLONG ullLimitMs);
