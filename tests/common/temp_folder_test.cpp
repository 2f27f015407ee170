// The temporary folder both programs use, and its fallback when the system reports
// none.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "system_folders.h"
#include "temp_folder.h"
#include "test_env.h"

namespace {

// reported is what the system gives as the temporary folder, windows the Windows folder, and
// expected what ChooseTempFolder must return.
struct TempCase {
    std::wstring reported;
    std::wstring windows;
    std::wstring expected;
};

std::wstring LongPath(size_t cch) {
    std::wstring path = L"C:\\";
    while (path.size() + 1 < cch) path += L'x';
    return path + L'\\';
}

TEST(TempFolder, ReportedFolderElseTheWindowsFolderTemp) {
    const std::wstring atLimit = LongPath(kMaxTempFolderChars);
    const std::wstring pastLimit = LongPath(kMaxTempFolderChars + 1);
    ASSERT_EQ(atLimit.size(), kMaxTempFolderChars);
    // A missing trailing backslash is added, an empty or too long report falls back to the Windows
    // folder plus Temp, a root Windows folder gives no doubled backslash, and an empty Windows
    // folder gives an empty result.
    const TempCase cases[] = {
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\", L"C:\\Windows", L"C:\\Users\\a\\AppData\\Local\\Temp\\"},
        {L"D:\\Temp", L"C:\\Windows", L"D:\\Temp\\"},
        {L"", L"C:\\Windows", L"C:\\Windows\\Temp\\"},
        {L"", L"C:\\", L"C:\\Temp\\"},
        {atLimit, L"C:\\Windows", atLimit},
        {pastLimit, L"C:\\Windows", L"C:\\Windows\\Temp\\"},
        {L"", L"", L""},  // never a relative path
        {pastLimit, L"", L""},
    };
    for (const TempCase& c : cases)
        EXPECT_EQ(ChooseTempFolder(c.reported, c.windows), c.expected)
            << testing::PrintToString(c.reported) << " / " << testing::PrintToString(c.windows);
}

TEST(TempFolder, IsWhatTheSystemReports) {
    const zivo_test::CEnvironmentValue tmp(L"TMP", L"C:\\zivo-temp-test");
    wchar_t szTemp[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the terminator, so the string is built from cch
    // characters.
    const DWORD cch = ::GetTempPathW(MAX_PATH + 1, szTemp);
    ASSERT_GT(cch, 0u);
    EXPECT_EQ(GetTempFolder(), std::wstring(szTemp, cch));
    EXPECT_EQ(GetTempFolder(), L"C:\\zivo-temp-test\\");
}

TEST(TempFolder, TooLongAReportGivesTheWindowsFolderTemp) {
    // The system cannot hand over a temporary folder longer than its buffer takes.
    const std::wstring strLong = L"C:\\" + std::wstring(300, L'x');
    // All three variables are set because the system consults them in turn; each is too long, so
    // no usable report remains and the fallback must come from the Windows folder.
    const zivo_test::CEnvironmentValue tmp(L"TMP", strLong);
    const zivo_test::CEnvironmentValue temp(L"TEMP", strLong);
    const zivo_test::CEnvironmentValue profile(L"USERPROFILE", strLong);
    const std::wstring strWindows = GetWindowsFolder();
    ASSERT_FALSE(strWindows.empty());
    EXPECT_EQ(GetTempFolder(), strWindows + L"\\Temp\\");
}

} // namespace
