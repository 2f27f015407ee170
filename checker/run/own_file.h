#pragma once
// Files the checker writes in a temporary folder another account may write to
// (the check log, crash dumps): a name that is a second link of some other file,
// a link or other reparse point, or a folder is never written through. Plain
// pointers and no heap: crash dumps are opened on the crash path.
#include <windows.h>

// A file written through this name changes nothing else: not a link or other
// reparse point, not a folder or device, no other name.
bool IsSingleNamePlainFile(DWORD dwAttributes, DWORD dwLinks);

// Opens (or creates) pszPath with dwAccess and dwShare, never delete sharing. A
// name that is no single-name plain file, or whose owner is none the checker
// trusts (file_owner.h), is removed as a name and the file created afresh; bTruncate empties a kept file. INVALID_HANDLE_VALUE when it cannot be had.
HANDLE OpenCheckerFile(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, bool bTruncate);
