#pragma once
// The checker's log "Vetra.log" in the temporary folder: one UTF-16LE line per
// call, without a byte-order mark, each ended by CR LF. The file is opened and
// closed for every line, so nothing is lost when the process dies.
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>

// printf-style wide format; data (paths, codes) goes in through "%s", never as
// the format itself.
void WriteCheckLog(const wchar_t* format, ...);

// "Vetra.log" in the log's folder: the temporary folder, or the Windows folder's
// Temp when the temporary folder is a link (common/log_folder.h). The first choice
// of its name: a run that cannot have it as its own writes to a sibling, whose name
// its first line there gives.
std::wstring GetCheckLogPath();
// That folder, ending in a backslash (empty when there is none).
std::wstring GetCheckLogFolder();
// That folder, held for the process; invalid when there is none. Other files of the
// run beside the log (the plan, the installer's log) are made relative to it.
HANDLE CheckLogFolderHandle();

// Deletes a log grown beyond the size limit; called once before the first line.
void TrimCheckLog();

// "%Y-%m-%d %H:%M:%S" of a local time; empty when it is no valid time.
std::wstring FormatLogTime(const SYSTEMTIME& time);

// Longest message a line carries; longer ones are cut.
inline constexpr size_t kCheckLogMessageChars = 1022;
// A log larger than this is discarded at start.
inline constexpr uint64_t kCheckLogTrimBytes = 5242880;

// "[VETRAGO_EX][pid:tid]time  message  Err:error", without the line end.
std::wstring FormatCheckLogLine(DWORD processId, DWORD threadId, const std::wstring& timeText,
                                const std::wstring& message, DWORD lastError);

// The lock the checker's processes hold while they write a line to the log at
// that path (the same for any case of the path), and how long a line waits for it.
std::wstring CheckLogLockName(const std::wstring& path);
inline constexpr DWORD kCheckLogBusyLimitMs = 2000;
// All the waiting for that lock one process may do, over all its lines: a holder
// that lets each waiting line through just before its limit cannot make every line
// wait. Once it is spent, lines only try the lock and are written without it. Only
// what a line waits beyond a short grace counts: checkers writing at once hold the
// lock for one write each, and their many short waits must not spend it.
inline constexpr DWORD kCheckLogWaitBudgetMs = 5000;
inline constexpr DWORD kCheckLogWaitGraceMs = 50;
// What one wait of that length takes from the budget.
DWORD CheckLogWaitCost(ULONGLONG waitedMs);
// How long the next line waits: up to the busy limit, never more than is left of
// the budget, and not at all while the last line found the lock busy.
DWORD CheckLogLockWaitMs(DWORD dwSpentMs, bool bLastWasBusy);
// Starts this process's budget afresh, as a new process has it (for tests).
void ResetCheckLogLockBudget();

// Appends one line and CR LF to the file, whole, also while other processes
// append; a name that is not the checker's own gives way to a sibling for the rest
// of the process (see GetCheckLogPath); a file that cannot be had loses the line.
void AppendCheckLogLine(const std::wstring& path, const std::wstring& line);
