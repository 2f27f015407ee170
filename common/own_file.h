#pragma once
// Files both programs write in a folder others may write to (their logs, the plan,
// the installer's log, crash dumps). A user may have put a link there (a Windows
// link opens as itself and shows as a reparse point; a link the system resolves
// while opening shows only in the final path, which then lies elsewhere), a second
// name of some other file, a folder, or a file of their own that they hold open.
// A name is written through only when it is a plain file with that one name, at
// that very place, owned by the system, the administrators or the program's own
// user (file_owner.h). Names are opened relative to a held folder, never by a path
// looked up again; nothing is deleted by path, only through a handle on the entry
// itself. No heap: crash dumps are opened on the crash path.
#include <windows.h>

#include "file_owner.h"

namespace zivo {

// Longest full path of a folder or file handled here, in characters.
constexpr size_t kOwnPathChars = 640;

// How a program's own file is opened. Delete access is never kept: readers that
// share no deletion (msiexec, a log viewer) could not open the file beside it.
struct OwnFileAccess {
    DWORD dwAccess;  // FILE_APPEND_DATA, GENERIC_WRITE, ...
    DWORD dwShare;   // never FILE_SHARE_DELETE: the name stays this file's while open
    bool bTruncate;  // a kept file is emptied first
};

// What is done with an entry found at a name.
enum class FoundName {
    Own,      // the program's own file: written through
    Replace,  // at its place but not the program's (a Windows link, a second name, a
              // folder, a user's file): removed through a handle on itself, then the
              // name is created afresh
    Avoid,    // what the name opens lies elsewhere (a link resolved by the system):
              // never deleted (deleting would reach the file behind it), left as it is
};
FoundName JudgeFoundName(DWORD dwAttributes, DWORD dwLinks, FileOwnerKind owner, bool bAtItsPlace);

// Whether two full paths name the same place: letter case, a "\\?\" prefix and one
// trailing backslash do not count ("\\?\UNC\srv\s" is "\\srv\s").
bool SamePlace(const wchar_t* pszA, const wchar_t* pszB);

// The handle's final path (as GetFinalPathNameByHandleW gives it) written into
// pszOut (cchOut characters); false when it cannot be had or does not fit.
bool FinalPathOf(HANDLE h, wchar_t* pszOut, size_t cchOut);

// Opens the folder pszFolder (a full path) for files to be made in it: never a
// reparse point, and its final path must be the one asked for (its long form), so
// that no link anywhere on the way turns it into some other folder. Others may
// go on using it as before. INVALID_HANDLE_VALUE, with the last error, otherwise
// (ERROR_BAD_PATHNAME: it is not the folder it names).
HANDLE OpenOwnFolder(const wchar_t* pszFolder);

// Opens (or creates) the file pszName directly in hFolder with `access`, by the
// rule above. A name judged Replace is removed and created anew; one judged Avoid,
// or held by someone so that it cannot be had, gives INVALID_HANDLE_VALUE with the
// last error (ERROR_BAD_PATHNAME for Avoid). A file just created is the program's
// own whoever the folder's default owner is.
HANDLE OpenOwnFileIn(HANDLE hFolder, const wchar_t* pszName, const OwnFileAccess& access);

// OpenOwnFileIn of the file that pszPath names (a full path): its folder is opened
// by OpenOwnFolder first.
HANDLE OpenOwnFileAt(const wchar_t* pszPath, const OwnFileAccess& access);

// Creates pszName in hFolder only when nothing stands there; checked as above.
HANDLE CreateNewOwnFileIn(HANDLE hFolder, const wchar_t* pszName, const OwnFileAccess& access);

// Deletes the file pszName in hFolder when it is the program's own (never a name
// judged otherwise) and pfnDelete says so for its size; true when it was deleted.
using SizeRuleFn = bool (*)(ULONGLONG size);
bool DeleteOwnFileIf(HANDLE hFolder, const wchar_t* pszName, SizeRuleFn pfnDelete);

} // namespace zivo
