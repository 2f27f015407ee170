/*
 * Asks the file system for the path's attributes; a failed query or the folder flag gives false.
 */
#include "base/existing_file.h"

#include <windows.h>

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
