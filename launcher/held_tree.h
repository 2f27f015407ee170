#pragma once
// Removing the working folder through the handle the launcher holds from its
// creation on. Every entry is opened relative to its parent's handle, never by a
// full path looked up again and never through a link; links are removed as
// themselves. What cannot be removed this way stays where it is.
#include <windows.h>
#include <string>
#include <vector>

namespace ostrel {

// Deletes what the folder holds. The names (relative to the folder) of what could
// not be deleted go to *pLeft; TRUE when nothing was left.
BOOL EmptyHeldFolder(HANDLE hFolder, std::vector<std::wstring>* pLeft);

} // namespace ostrel
