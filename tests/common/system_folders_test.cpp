// The operating system's folders, read whole or not at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>

#include "system_folders.h"

namespace {

// Stand-ins for the system's folder queries, each answering as the system may.
UINT WINAPI Fails(LPWSTR, UINT) { return 0; }
UINT WINAPI Fits(LPWSTR psz, UINT cch) { return static_cast<UINT>(std::swprintf(psz, cch, L"C:\\Windows")); }
// Too small a buffer: the size needed, terminator included, and nothing written.
UINT WINAPI NeedsMore(LPWSTR, UINT cch) { return cch + 1; }
UINT WINAPI NeedsExactlyTheBuffer(LPWSTR, UINT cch) { return cch; }
// A path of MAX_PATH - 1 characters: the longest that fits with its terminator.
UINT WINAPI FillsTheBuffer(LPWSTR psz, UINT cch) {
    for (UINT i = 0; i + 1 < cch; ++i) psz[i] = L'x';
    psz[cch - 1] = L'\0';
    return cch - 1;
}

struct QueryCase {
    FolderQueryFn pfnQuery;
    std::wstring expected;
};

TEST(SystemFolders, ReadWholeOrNotAtAll) {
    const QueryCase cases[] = {
        {Fails, L""},
        {Fits, L"C:\\Windows"},
        {NeedsMore, L""},
        {NeedsExactlyTheBuffer, L""},
        {FillsTheBuffer, std::wstring(MAX_PATH - 1, L'x')},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(ReadSystemFolder(c.pfnQuery), c.expected);
}

TEST(SystemFolders, System32BelowTheWindowsFolder) {
    const std::wstring strWindows = GetWindowsFolder();
    const std::wstring strSystem = GetSystemFolder();
    ASSERT_FALSE(strWindows.empty());
    EXPECT_EQ(_wcsicmp(strSystem.c_str(), (strWindows + L"\\system32").c_str()), 0) << strSystem;
    EXPECT_NE(strWindows.back(), L'\\');
    const DWORD dwAttributes = ::GetFileAttributesW((strSystem + L"\\cmd.exe").c_str());
    EXPECT_NE(dwAttributes, INVALID_FILE_ATTRIBUTES);
}

} // namespace
