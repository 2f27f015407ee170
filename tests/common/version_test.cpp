#include <gtest/gtest.h>

#include "module_info.h"
#include "version_compare.h"

namespace {

struct VersionCase {
    const wchar_t* left;
    const wchar_t* right;
    int expected;  // what CompareVersion(left, right) returns
};

TEST(CompareVersion, OrdersDottedTexts) {
    const VersionCase cases[] = {
        {.left = L"3.46.9.7603", .right = L"3.46.10.0", .expected = -1},
        {.left = L"3.4.6.2", .right = L"3.4.6.2", .expected = 0},
        {.left = L"3.4.6", .right = L"3.4.6.0", .expected = 0},
        {.left = L"10.0.0.0", .right = L"9.9.9.9", .expected = 1},
        {.left = L"3.4", .right = L"3.4.0.0", .expected = 0},
        {.left = L"3.4.6.3", .right = L"3.4.6.2", .expected = 1},
        {.left = L"2.99.99.99", .right = L"3", .expected = -1},
        // Empty and non-numeric texts read as 0.0.0.0.
        {.left = L"", .right = L"0.0.0.0", .expected = 0},
        {.left = L"", .right = L"0.0.0.1", .expected = -1},
        {.left = L"abc", .right = L"0", .expected = 0},
        {.left = L"x.1.2.3", .right = L"0.0.0.0", .expected = 0},
        // Reading stops at the first part that does not parse.
        {.left = L"3.x.9.9", .right = L"3.0.0.0", .expected = 0},
        {.left = L"3.4beta.7", .right = L"3.4.0.0", .expected = 0},
        {.left = L"3..4", .right = L"3", .expected = 0},
        // A negative part compares as a very large unsigned number.
        {.left = L"3.-1", .right = L"3.99999", .expected = 1},
        {.left = L"-1", .right = L"4294967295", .expected = 0},
        {.left = L"1.2.3.4.5", .right = L"1.2.3.4", .expected = 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersion(c.left, c.right), c.expected) << "left=" << testing::PrintToString(
            std::wstring(c.left)) << " right=" << testing::PrintToString(std::wstring(c.right));
        // Swapping the arguments must negate the result, so each case also checks antisymmetry.
        EXPECT_EQ(CompareVersion(c.right, c.left), -c.expected) << "swapped";
    }
}

// Only the last backslash and what follows it are dropped; a text without a backslash stays whole.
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
    // If rfind finds no backslash, npos + 1 wraps to 0 and the whole path is compared instead.
    EXPECT_EQ(path.substr(path.rfind(L'\\') + 1), L"common_tests.exe");
    CutLastPathPart(path);
    // The cut path must name an existing directory: its attributes, masked with the directory
    // flag, must equal that flag.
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
    // With kind 7, low holds the file version's 9.7603 pair.
    EXPECT_EQ(low, (9u << 16) | 7603u);
}

} // namespace
