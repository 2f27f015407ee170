// The temporary folder both programs use, and its fallback when the system reports
// none.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "system_folders.h"
#include "temp_folder.h"

namespace {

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

// Sets an environment variable for the life of the object.
class CEnvironmentValue {
public:
    CEnvironmentValue(const wchar_t* pszName, const std::wstring& strValue) : m_strName(pszName) {
        wchar_t szOld[32768] = {};
        const DWORD cch = ::GetEnvironmentVariableW(pszName, szOld, 32768);
        m_bHadValue = cch > 0 && cch < 32768;
        m_strOld.assign(szOld, m_bHadValue ? cch : 0);
        ::SetEnvironmentVariableW(pszName, strValue.c_str());
    }
    ~CEnvironmentValue() { ::SetEnvironmentVariableW(m_strName.c_str(), m_bHadValue ? m_strOld.c_str() : nullptr); }
    CEnvironmentValue(const CEnvironmentValue&) = delete;
    CEnvironmentValue& operator=(const CEnvironmentValue&) = delete;

private:
    std::wstring m_strName;
    std::wstring m_strOld;
    bool m_bHadValue = false;
};

TEST(TempFolder, IsWhatTheSystemReports) {
    const CEnvironmentValue tmp(L"TMP", L"C:\\zivo-temp-test");
    wchar_t szTemp[MAX_PATH + 1] = {};
    const DWORD cch = ::GetTempPathW(MAX_PATH + 1, szTemp);
    ASSERT_GT(cch, 0u);
    EXPECT_EQ(GetTempFolder(), std::wstring(szTemp, cch));
    EXPECT_EQ(GetTempFolder(), L"C:\\zivo-temp-test\\");
}

TEST(TempFolder, TooLongAReportGivesTheWindowsFolderTemp) {
    // The system cannot hand over a temporary folder longer than its buffer takes.
    const std::wstring strLong = L"C:\\" + std::wstring(300, L'x');
    const CEnvironmentValue tmp(L"TMP", strLong);
    const CEnvironmentValue temp(L"TEMP", strLong);
    const CEnvironmentValue profile(L"USERPROFILE", strLong);
    const std::wstring strWindows = GetWindowsFolder();
    ASSERT_FALSE(strWindows.empty());
    EXPECT_EQ(GetTempFolder(), strWindows + L"\\Temp\\");
}

} // namespace
