// The launcher's exit code from how its run ended.
#include <gtest/gtest.h>

#include "launch_outcome.h"

namespace {

using ostrel::RunEnd;
using ostrel::LaunchOutcome;

// Each row names only the fields it sets, so the others are zero; a row without dwError or
// dwWriteError tests what ExitCodeOf does when no error was recorded. The rows show the rules: a
// child's code passes through unchanged, each launcher ending has its own code, and a write error
// wins over a child's 0 and over any launcher ending, but not over a child's nonzero code.
TEST(LaunchOutcomeTest, ExitCodeTellsHowTheRunEnded) {
    struct Case {
        const char* what;
        // The rows use designated initializers, which must follow declaration order: end first,
        // with dwWriteError after dwChildExitCode and after dwError.
        LaunchOutcome outcome;
        // A DWORD, so the crash row's value above the int range stays exact.
        DWORD exitCode;
    };
    // Two endings fall back to a default when dwError is 0: WorkingFolderNotCurrent gives
    // ERROR_PATH_NOT_FOUND and StartFailed gives ERROR_FILE_NOT_FOUND. PackageNotOpened does not
    // pass its dwError on, so a sharing violation still gives ERROR_INSTALL_PACKAGE_OPEN_FAILED.
    // ERROR_HANDLE_DISK_FULL as a write error comes out as ERROR_DISK_FULL.
    const Case cases[] = {
        {.what = "the child's 0",
         .outcome = {.end = RunEnd::ChildEnded},
         .exitCode = 0},
        {.what = "the child's restart request",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 3010},
         .exitCode = 3010},
        {.what = "the child's failure",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 1603},
         .exitCode = 1603},
        {.what = "the child's crash",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 0xC0000005},
         .exitCode = 0xC0000005},
        {.what = "the child's 'still active'",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 259},
         .exitCode = 259},
        {.what = "a switch the launcher does not know",
         .outcome = {.end = RunEnd::SwitchRefused},
         .exitCode = ERROR_INVALID_COMMAND_LINE},
        {.what = "a launcher with nothing appended",
         .outcome = {.end = RunEnd::NoArchive},
         .exitCode = ERROR_INSTALL_PACKAGE_INVALID},
        {.what = "another launcher runs",
         .outcome = {.end = RunEnd::SecondInstance},
         .exitCode = ERROR_INSTALL_ALREADY_RUNNING},
        {.what = "the package cannot be opened",
         .outcome = {.end = RunEnd::PackageNotOpened, .dwError = ERROR_SHARING_VIOLATION},
         .exitCode = ERROR_INSTALL_PACKAGE_OPEN_FAILED},
        {.what = "the package is not the running image",
         .outcome = {.end = RunEnd::PackageNotRunningImage},
         .exitCode = ERROR_FILE_INVALID},
        {.what = "a damaged package",
         .outcome = {.end = RunEnd::PackageDamaged},
         .exitCode = ERROR_INSTALL_PACKAGE_INVALID},
        {.what = "no working folder",
         .outcome = {.end = RunEnd::NoWorkingFolder},
         .exitCode = ERROR_CANNOT_MAKE},
        {.what = "the working folder not made current, with the call's error",
         .outcome = {.end = RunEnd::WorkingFolderNotCurrent, .dwError = ERROR_ACCESS_DENIED},
         .exitCode = ERROR_ACCESS_DENIED},
        {.what = "the working folder not made current, no error given",
         .outcome = {.end = RunEnd::WorkingFolderNotCurrent},
         .exitCode = ERROR_PATH_NOT_FOUND},
        {.what = "the start failed, with its error",
         .outcome = {.end = RunEnd::StartFailed, .dwError = ERROR_BAD_EXE_FORMAT},
         .exitCode = ERROR_BAD_EXE_FORMAT},
        {.what = "the start failed, no error given",
         .outcome = {.end = RunEnd::StartFailed},
         .exitCode = ERROR_FILE_NOT_FOUND},
        {.what = "no such program",
         .outcome = {.end = RunEnd::ProgramNotFound},
         .exitCode = ERROR_FILE_NOT_FOUND},
        {.what = "nothing to wait for",
         .outcome = {.end = RunEnd::NoProcessToWaitFor},
         .exitCode = ERROR_INVALID_HANDLE},
        // A failed write is not hidden behind a child's 0, nor behind a later ending
        // it may well have caused; a child's own failure or news stays.
        {.what = "disk full, the child's 0",
         .outcome = {.end = RunEnd::ChildEnded, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        {.what = "disk full said as 'handle disk full', the child's 0",
         .outcome = {.end = RunEnd::ChildEnded, .dwWriteError = ERROR_HANDLE_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        {.what = "another write error, the child's 0",
         .outcome = {.end = RunEnd::ChildEnded, .dwWriteError = ERROR_ACCESS_DENIED},
         .exitCode = ERROR_ACCESS_DENIED},
        {.what = "disk full, the child's failure",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 1603, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = 1603},
        {.what = "disk full, the child's restart request",
         .outcome = {.end = RunEnd::ChildEnded, .dwChildExitCode = 3010, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = 3010},
        {.what = "disk full, then no such program",
         .outcome = {.end = RunEnd::ProgramNotFound, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        {.what = "a write error, then the start failed",
         .outcome = {.end = RunEnd::StartFailed, .dwError = ERROR_FILE_NOT_FOUND, .dwWriteError = ERROR_ACCESS_DENIED},
         .exitCode = ERROR_ACCESS_DENIED},
        {.what = "a write error, then nothing to wait for",
         .outcome = {.end = RunEnd::NoProcessToWaitFor, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        // Nothing runs after a failed write: its code is the run's.
        {.what = "disk full, nothing started",
         .outcome = {.end = RunEnd::EntryNotWritten, .dwWriteError = ERROR_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        {.what = "disk full said as 'handle disk full', nothing started",
         .outcome = {.end = RunEnd::EntryNotWritten, .dwWriteError = ERROR_HANDLE_DISK_FULL},
         .exitCode = ERROR_DISK_FULL},
        {.what = "another write error, nothing started",
         .outcome = {.end = RunEnd::EntryNotWritten, .dwWriteError = ERROR_ACCESS_DENIED},
         .exitCode = ERROR_ACCESS_DENIED},
        {.what = "a write failure without an error, nothing started",
         .outcome = {.end = RunEnd::EntryNotWritten},
         .exitCode = ERROR_WRITE_FAULT},
    };
    // One loop runs every row, so c.what names the failing row in the message.
    for (const auto& c : cases) EXPECT_EQ(ostrel::ExitCodeOf(c.outcome), c.exitCode) << c.what;
}

// Only end is set, so dwError and dwWriteError are 0 and the fallback codes are the ones compared.
// For example, StartFailed with no error gives ERROR_FILE_NOT_FOUND, which is none of the three
// values.
TEST(LaunchOutcomeTest, OwnEndingsNeverLookLikeAnInstallersSuccessOrRestart) {
    // What msiexec says when all went well or a restart is due: a management tool
    // would count such a run as installed.
    const DWORD installerGood[] = {ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_INITIATED, ERROR_SUCCESS_REBOOT_REQUIRED};
    // The endings the launcher reports on its own; ChildEnded is not among them, because a child's
    // 0 or restart code must reach the caller unchanged.
    for (const RunEnd end : {RunEnd::SecondInstance, RunEnd::PackageNotOpened, RunEnd::PackageNotRunningImage,
                             RunEnd::PackageDamaged, RunEnd::EntryNotWritten, RunEnd::NoWorkingFolder, RunEnd::WorkingFolderNotCurrent,
                             RunEnd::StartFailed, RunEnd::ProgramNotFound, RunEnd::NoProcessToWaitFor}) {
        const DWORD code = ostrel::ExitCodeOf({.end = end});
        // The enum is cast to int so that the failure message names the ending by its number.
        for (const DWORD good : installerGood) EXPECT_NE(code, good) << static_cast<int>(end);
    }
}

} // namespace
