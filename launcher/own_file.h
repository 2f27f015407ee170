#pragma once
// Files the elevated launcher writes in a temporary folder others may write to
// ("unpack.log", the command script's output): a user may have put a link, a second
// name of some other file or a file of their own there, so a name is written
// through only when it is a plain file with that one name, owned by the system, the
// administrators or the launcher's own user (common/file_owner.h).
#include <windows.h>
#include <string>

#include "handles.h"

namespace ostrel {

// A file written through this name changes nothing else: not a link or other
// reparse point, not a folder, no other name.
bool IsOwnPlainFile(DWORD dwAttributes, DWORD dwLinks);

enum class OwnFileMode {
    Append,   // kept and written at its end; other appenders may write too
    Truncate, // emptied first, as the command interpreter's ">" does
};

// Opens (or creates) the file for writing. A name that is not a plain file of its
// own, or whose owner is none the launcher trusts, is removed as a name, never
// followed, and the file created afresh; when that fails too, the result is
// invalid. Other processes may read it while it is open, and append to a file
// opened for appending; none may rename or delete it.
zivo::CHandle OpenOwnFile(const std::wstring& strPath, OwnFileMode mode);

// The name beside strPath that a run uses when strPath cannot be had as its own:
// the process id and a number put before the last extension
// ("unpack.log" -> "unpack.4711-1a2b.log", "unpack.log.txt" -> "unpack.log.4711-1a2b.txt").
std::wstring SiblingName(const std::wstring& strPath, DWORD dwProcessId, unsigned long long nonce);

// OpenOwnFile of strPath, else of a fresh sibling name (created new, so no file a
// user holds or made there); *pstrUsed is the name that was had (empty: none).
zivo::CHandle OpenOwnFileOrSibling(const std::wstring& strPath, OwnFileMode mode, std::wstring* pstrUsed);

} // namespace ostrel
