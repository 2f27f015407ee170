/*
 * Both folder getters hand a system query to one shared reader.
 */
#include "system_folders.h"

std::wstring ReadSystemFolder(FolderQueryFn pfnQuery) {
    wchar_t szFolder[MAX_PATH] = {};
    const UINT cch = pfnQuery(szFolder, MAX_PATH);
    // A count of MAX_PATH or more is the size needed, not a path, so the result is empty.
    return cch > 0 && cch < MAX_PATH ? std::wstring(szFolder, cch) : std::wstring();
}

std::wstring GetSystemFolder() { return ReadSystemFolder(::GetSystemDirectoryW); }

std::wstring GetWindowsFolder() { return ReadSystemFolder(::GetSystemWindowsDirectoryW); }
