#pragma once
// How a run of the launcher ended, and the exit code that tells it. A management
// tool reads the package's exit code as it reads msiexec's: the child's own code
// passes through, and each of the launcher's own endings has a code of its own,
// Windows Installer's where its meaning fits exactly, otherwise the Win32 error of
// the cause. None of them can be taken for an msiexec code of another meaning.
#include <windows.h>

namespace ostrel {

enum class RunEnd {
    ChildEnded,              // waited for to its end: its exit code
    SecondInstance,          // another launcher runs
    PackageNotOpened,        // the package file cannot be opened
    PackageNotRunningImage,  // the package file is not the program that runs
    PackageDamaged,          // offsets or sizes the file cannot hold
    EntryNotWritten,         // an entry could not be written (disk full or a write error): nothing ran
    NoWorkingFolder,         // no working folder of its own (no free name, no random bytes, no Windows folder)
    WorkingFolderNotCurrent, // the working folder could not be made current
    StartFailed,             // the start of the child failed
    ProgramNotFound,         // command mode: neither the package nor System32 holds it
    NoProcessToWaitFor,      // started, but the shell gave no process handle
    Usage,                   // /? or /help: the usage was shown, nothing unpacked
    SwitchRefused,           // a switch the launcher does not know: the usage logged, nothing unpacked
    NoArchive,               // nothing is appended to the launcher: nothing unpacked or started
};

struct LaunchOutcome {
    RunEnd end = RunEnd::ChildEnded;
    DWORD dwChildExitCode = 0;  // ChildEnded
    DWORD dwError = 0;          // the failing call's error, where the end has one; 0: none given
    // The first entry that could not be written (ERROR_DISK_FULL for the disk-space
    // refusal); 0 when every entry was written. Nothing is started after it.
    DWORD dwWriteError = 0;
};

// The launcher's exit code. A failed write is reported unless the child ended with
// a code of its own: a child's 0 must not hide it, a child's failure (or its 3010)
// is its own news and stays.
DWORD ExitCodeOf(const LaunchOutcome& outcome);

// The code of a failed entry write: a full disk as ERROR_DISK_FULL whichever way
// the system said it, any other error as it is.
DWORD WriteFailureCode(DWORD dwWriteError);

} // namespace ostrel
