#pragma once
// The working folder and the files in it, reached through handles only. A folder
// created by name and then opened by name again can be swapped by a rename in
// between; a file opened by its full path is looked up afresh, folder by folder.
// Here the folder is created and held in one call, and its files are created
// relative to that handle.
#include <windows.h>
#include <string>

#include "handles.h"

namespace ostrel {

// Creates the folder strPath (a full path; its parent must exist) private to
// administrators and SYSTEM and returns it held: others may create and rename
// files inside, nobody may rename or delete the folder itself while it is held.
// Invalid, with *pdwError, when something already stands at the name (also a
// link) or it cannot be made.
zivo::CHandle CreateHeldFolder(const std::wstring& strPath, DWORD* pdwError);

// Creates (or replaces) the file strName directly inside the held folder, for
// writing, shared with nobody, never through a link at that name. Invalid, with
// *pdwError, when it cannot.
zivo::CHandle CreateFileIn(HANDLE hFolder, const std::wstring& strName, DWORD* pdwError);

// Marks the file or folder behind the handle for deletion once its last handle is
// closed (the handle needs DELETE access). FALSE, with the last error, when the
// system refuses (a folder that is not empty, say).
BOOL DeleteByHandle(HANDLE hFile);

// Removes the emptied folder held by `held`, whose path is strPath. The holding
// handle shares no deletion (see CreateHeldFolder), so it is let go and the folder
// opened for deletion once more, as itself, and marked only when it is the same
// file (volume and file index) as the one held; it goes when that handle closes.
// FALSE otherwise, the last error telling why (ERROR_FILE_INVALID: something else
// stands at the name, which is left alone); `held` is then the reopened folder
// where it could be reopened, else invalid. While another process has the folder
// open without sharing deletion (a process whose current folder it still is), the
// reopening is tried `attempts` times in all, `pauseMs` apart.
BOOL DeleteHeldFolder(zivo::CHandle& held, const std::wstring& strPath, int attempts = 1, DWORD pauseMs = 0);

} // namespace ostrel
