/*
 * Checks which code and region ParseDeployCode takes from a path. By these cases, it reads after
 * the last hyphen of the file name only. It needs 12 letters or digits, and Unicode letters count.
 * Exactly two further letter-or-digit characters form a region, which is uppercased and appended
 * to the code, while the code's own case is kept. The extension is optional.
 */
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
    // A 13th character, a single region letter or "e_" is ignored, leaving the 12-character code.
    // Only 11 valid characters, or a hyphen found only in a folder name, give no code.
    const CodeCase cases[] = {
        {.path = L"C:\\dl\\Setup-ABCDEF123456.exe", .found = true, .code = L"ABCDEF123456", .region = L""},
        {.path = L"C:\\dl\\Setup-ABCDEF123456eu.exe", .found = true, .code = L"ABCDEF123456EU", .region = L"EU"},
        {.path = L"C:\\dl\\Setup-abcdef123456Eu", .found = true, .code = L"abcdef123456EU", .region = L"EU"},
        {.path = L"C:\\dl\\Setup-ABCDEF123456", .found = true, .code = L"ABCDEF123456", .region = L""},
        // Unicode letters count as letters.
        {.path = L"C:\\dl\\Setup-\u00c4BCDEF12345\u00df.exe", .found = true, .code = L"\u00c4BCDEF12345\u00df",
         .region = L""},
        // A region with a character that is neither letter nor digit is dropped.
        {.path = L"C:\\dl\\Setup-ABCDEF123456e_.exe", .found = true, .code = L"ABCDEF123456", .region = L""},
        {.path = L"C:\\dl\\Setup-ABCDEF123456e.exe", .found = true, .code = L"ABCDEF123456", .region = L""},
        {.path = L"C:\\dl\\Setup-ABCDEF1234567.exe", .found = true, .code = L"ABCDEF123456", .region = L""},
        // The last hyphen lies in a folder name.
        {.path = L"C:\\my-ABCDEF123456\\Setup.exe", .found = false, .code = L"", .region = L""},
        {.path = L"C:\\dl\\Setup-ABCDEF12345_.exe", .found = false, .code = L"", .region = L""},
        {.path = L"C:\\dl\\Setup-ABCDEF12345.exe", .found = false, .code = L"", .region = L""},
        {.path = L"C:\\dl\\Setup-ABC.exe", .found = false, .code = L"", .region = L""},
        {.path = L"C:\\dl\\Setup.exe", .found = false, .code = L"", .region = L""},
        {.path = L"", .found = false, .code = L"", .region = L""},
        {.path = L"C:\\dl\\a-b-ABCDEF123456.exe", .found = true, .code = L"ABCDEF123456", .region = L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "path: " << testing::PrintToString(std::wstring(c.path)));
        ostrel::DeployCode code;
        // ASSERT stops the whole table at the first row whose found result differs.
        ASSERT_EQ(ostrel::ParseDeployCode(c.path, code), c.found);
        // When nothing is found, the contents of code are not checked.
        if (!c.found) continue;
        EXPECT_EQ(code.strCode, c.code);
        EXPECT_EQ(code.strRegion, c.region);
    }
}

} // namespace
