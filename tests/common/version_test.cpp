#include <gtest/gtest.h>

#include "module_info.h"
#include "version_compare.h"

namespace {

struct VersionCase {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
};

TEST(CompareVersion, OrdersDottedTexts) {
    const VersionCase cases[] = {
        {L"3.46.9.7603", L"3.46.10.0", -1},
        {L"3.4.6.2", L"3.4.6.2", 0},
        {L"3.4.6", L"3.4.6.0", 0},
        {L"10.0.0.0", L"9.9.9.9", 1},
        {L"3.4", L"3.4.0.0", 0},
        {L"3.4.6.3", L"3.4.6.2", 1},
        {L"2.99.99.99", L"3", -1},
        // Empty and non-numeric texts read as 0.0.0.0.
        {L"", L"0.0.0.0", 0},
        {L"", L"0.0.0.1", -1},
        {L"abc", L"0", 0},
        {L"x.1.2.3", L"0.0.0.0", 0},
        // Reading stops at the first part that does not parse.
        {L"3.x.9.9", L"3.0.0.0", 0},
        {L"3.4beta.7", L"3.4.0.0", 0},
        {L"3..4", L"3", 0},
        // A negative part compares as a very large unsigned number.
        {L"3.-1", L"3.99999", 1},
        {L"-1", L"4294967295", 0},
        {L"1.2.3.4.5", L"1.2.3.4", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << "a=" << testing::PrintToString(
            std::wstring(c.a)) << " b=" << testing::PrintToString(std::wstring(c.b));
        EXPECT_EQ(CompareVersion(c.b, c.a), -c.expected) << "swapped";
    }
}

TEST(ModuleInfo, CutLastPathPart) {
    std::wstring path = L"C:\\unpack\\Vetrago.exe";
    CutLastPathPart(path);
    EXPECT_EQ(path, L"C:\\unpack");
    std::wstring bare = L"Vetrago.exe";
    CutLastPathPart(bare);
    EXPECT_EQ(bare, L"Vetrago.exe");
}

TEST(ModuleInfo, ModulePathNamesThisProgram) {
    std::wstring path = GetModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(path.rfind(L'\\') + 1), L"common_tests.exe");
    CutLastPathPart(path);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(ModuleInfo, ReadsOwnProductAndFileVersion) {
    DWORD low = 0, high = 0;
    std::wstring text;
    ASSERT_TRUE(GetModuleVersion(&low, &high, &text, VERSION_KIND_PRODUCT));
    EXPECT_EQ(text, L"3.4.6.2");
    EXPECT_EQ(high, (3u << 16) | 4u);
    EXPECT_EQ(low, (6u << 16) | 2u);

    ASSERT_TRUE(GetModuleVersion(&low, &high, &text, VERSION_KIND_FILE));
    EXPECT_EQ(text, L"3.46.9.7603");
    EXPECT_EQ(high, (3u << 16) | 46u);
    EXPECT_EQ(low, (9u << 16) | 7603u);

    // Without a text buffer only the numbers come back.
    low = high = 0;
    ASSERT_TRUE(GetModuleVersion(&low, &high, nullptr, 7));
    EXPECT_EQ(low, (9u << 16) | 7603u);
}

} // namespace
