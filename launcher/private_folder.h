#pragma once
// A folder that only administrators and the system can reach. The elevated launcher
// runs code from its working folder, so nothing an unelevated process wrote or
// planted may be in it: the launcher creates the folder itself with this access.
#include <windows.h>
#include <string>

namespace ostrel {

// Administrators and SYSTEM full control, inherited by everything inside; the
// folder takes no rights from its parent.
extern const wchar_t kPrivateFolderSddl[];

// Creates the folder (its parent must exist) with that access. FALSE when the
// folder or a file of that name already exists, or it cannot be made: then this
// call did not create it and the caller must not trust it.
BOOL CreatePrivateFolder(const std::wstring& strPath);

} // namespace ostrel
