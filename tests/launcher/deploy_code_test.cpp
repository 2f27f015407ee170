#include <gtest/gtest.h>

#include "deploy_code.h"

namespace {

struct CodeCase {
    const wchar_t* path;
    bool found;
    const wchar_t* code;
    const wchar_t* region;
};

TEST(DeployCodeTest, ParsedFromTheFileName) {
    const CodeCase cases[] = {
        {L"C:\\dl\\Setup-ABCDEF123456.exe", true, L"ABCDEF123456", L""},
        {L"C:\\dl\\Setup-ABCDEF123456eu.exe", true, L"ABCDEF123456EU", L"EU"},
        {L"C:\\dl\\Setup-abcdef123456Eu", true, L"abcdef123456EU", L"EU"},
        {L"C:\\dl\\Setup-ABCDEF123456", true, L"ABCDEF123456", L""},
        // Unicode letters count as letters.
        {L"C:\\dl\\Setup-\u00c4BCDEF12345\u00df.exe", true, L"\u00c4BCDEF12345\u00df", L""},
        // A region with a character that is neither letter nor digit is dropped.
        {L"C:\\dl\\Setup-ABCDEF123456e_.exe", true, L"ABCDEF123456", L""},
        {L"C:\\dl\\Setup-ABCDEF123456e.exe", true, L"ABCDEF123456", L""},
        {L"C:\\dl\\Setup-ABCDEF1234567.exe", true, L"ABCDEF123456", L""},
        // The last hyphen lies in a folder name.
        {L"C:\\my-ABCDEF123456\\Setup.exe", false, L"", L""},
        {L"C:\\dl\\Setup-ABCDEF12345_.exe", false, L"", L""},
        {L"C:\\dl\\Setup-ABCDEF12345.exe", false, L"", L""},
        {L"C:\\dl\\Setup-ABC.exe", false, L"", L""},
        {L"C:\\dl\\Setup.exe", false, L"", L""},
        {L"", false, L"", L""},
        {L"C:\\dl\\a-b-ABCDEF123456.exe", true, L"ABCDEF123456", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "path: " << testing::PrintToString(std::wstring(c.path)));
        ostrel::DeployCode code;
        ASSERT_EQ(ostrel::ParseDeployCode(c.path, code), c.found);
        if (!c.found) continue;
        EXPECT_EQ(code.strCode, c.code);
        EXPECT_EQ(code.strRegion, c.region);
    }
}

} // namespace
