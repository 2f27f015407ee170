/*
 * Turns a LaunchOutcome into the launcher's exit code. ExitCodeOf lets a recorded write error take
 * over every ending except a child that ended with a nonzero code. Otherwise OwnEndingCode gives
 * one code per RunEnd, using the recorded error where the ending has one and a fixed default where
 * it is 0.
 */
#include "launch_outcome.h"

namespace ostrel {
namespace {

// ErrorOr(0, ERROR_PATH_NOT_FOUND) gives ERROR_PATH_NOT_FOUND; ErrorOr(5, …) gives 5.
DWORD ErrorOr(DWORD dwError, DWORD dwDefault) { return dwError != ERROR_SUCCESS ? dwError : dwDefault; }

// The code of an ending of the launcher's own.
DWORD OwnEndingCode(const LaunchOutcome& outcome) {
    switch (outcome.end) {
    case RunEnd::ChildEnded: return outcome.dwChildExitCode;
    case RunEnd::SecondInstance: return ERROR_INSTALL_ALREADY_RUNNING;
    case RunEnd::PackageNotOpened: return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    case RunEnd::PackageNotRunningImage: return ERROR_FILE_INVALID;
    case RunEnd::PackageDamaged: return ERROR_INSTALL_PACKAGE_INVALID;
    case RunEnd::EntryNotWritten: return WriteFailureCode(ErrorOr(outcome.dwWriteError, ERROR_WRITE_FAULT));
    case RunEnd::NoWorkingFolder: return ERROR_CANNOT_MAKE;
    case RunEnd::WorkingFolderNotCurrent: return ErrorOr(outcome.dwError, ERROR_PATH_NOT_FOUND);
    case RunEnd::StartFailed: return ErrorOr(outcome.dwError, ERROR_FILE_NOT_FOUND);
    case RunEnd::ProgramNotFound: return ERROR_FILE_NOT_FOUND;
    case RunEnd::NoProcessToWaitFor: return ERROR_INVALID_HANDLE;
    case RunEnd::Usage: return ERROR_INVALID_COMMAND_LINE;
    case RunEnd::SwitchRefused: return ERROR_INVALID_COMMAND_LINE;
    case RunEnd::NoArchive: return ERROR_INSTALL_PACKAGE_INVALID;
    }
    // Reached only for a value outside the enumeration.
    return ERROR_INVALID_FUNCTION;
}

} // namespace

DWORD WriteFailureCode(DWORD dwWriteError) {
    // Both system codes for a full disk end up as ERROR_DISK_FULL; any other code passes
    // unchanged.
    return dwWriteError == ERROR_HANDLE_DISK_FULL ? static_cast<DWORD>(ERROR_DISK_FULL) : dwWriteError;
}

DWORD ExitCodeOf(const LaunchOutcome& outcome) {
    // A child exit code of 3010 with a write error recorded returns 3010. A child's 0 lets the
    // write error through.
    const bool bChildFailed = outcome.end == RunEnd::ChildEnded && outcome.dwChildExitCode != 0;
    if (outcome.dwWriteError != ERROR_SUCCESS && !bChildFailed) return WriteFailureCode(outcome.dwWriteError);
    return OwnEndingCode(outcome);
}

} // namespace ostrel
