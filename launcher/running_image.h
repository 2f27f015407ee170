#pragma once
// Whether an open file is the file the running program was loaded from. A user may
// rename the package a moment after starting it and put another file under its
// name; the launcher must read its archive from its own file.
#include <windows.h>

namespace ostrel {

enum class ImageMatch { Same, Different, Unknown };

// Same volume and file index: one file, whatever names it has.
bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

// Compares hFile with the file mapped as this process's image. Unknown when the
// system cannot name or open that file.
ImageMatch MatchRunningImage(HANDLE hFile);

} // namespace ostrel
