#pragma once
// Files the elevated launcher writes in the user's temporary folder ("unpack.log",
// the command script's output): a user may have put a link or a second name of some
// other file there, so a name is written through only when it is a plain file with
// that one name.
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
// own is removed as a name, never followed, and the file created afresh; when that
// fails too, the result is invalid. Other processes may read it while it is open,
// and append to a file opened for appending; none may rename or delete it.
zivo::CHandle OpenOwnFile(const std::wstring& strPath, OwnFileMode mode);

} // namespace ostrel
