/*
 * Tests CRegistry's recursive delete and key copy, and IsKeyAtPath. Every key lives under kBase,
 * and each test's fixture creates a CRegSandbox over that path. Keys are made and checked with the
 * Raw helpers, apart from CRegistry, so a CRegistry mistake cannot hide itself. The delete tests
 * cover both registry views, a trailing backslash, a missing key, an empty path, a 520-character
 * path buffer and links in the user's hive. The copy tests cover merging into an existing key,
 * failures and copying between hives.
 */
#include <gtest/gtest.h>

#include "reg_sandbox.h"
#include "registry.h"
#include "registry_path.h"

namespace {

// All keys the tests make lie under this path, which is also the sandbox's.
const std::wstring kBase = L"Software\\ZivoTest";

class RegistryTreeTest : public testing::Test {
protected:
    CRegSandbox m_sandbox{{kBase}};

    // The default view is the 32-bit one, where a CRegistry with m_b64BitView left false looks.
    // Writing the DWORD "V" is what creates the key.
    static void MakeKey(const std::wstring& path, REGSAM view = KEY_WOW64_32KEY) {
        const DWORD one = 1;
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, view, L"V", REG_DWORD, &one, 4));
    }
};

TEST_F(RegistryTreeTest, DeleteKeyRecurseRemovesThreeLevels) {
    // The same tree is built and deleted once in each view, with m_b64BitView set to match.
    for (BOOL b64 : {FALSE, TRUE}) {
        SCOPED_TRACE(b64 ? "64-bit view" : "default view");
        const REGSAM view = b64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        const std::wstring root = kBase + L"\\Tree";
        // Two branches, one three levels deep, so the delete must recurse before it can remove
        // root.
        for (const wchar_t* leaf : {L"\\A\\A1\\A11", L"\\A\\A1\\A12", L"\\A\\A2", L"\\B\\B1\\B11"})
            MakeKey(root + leaf, view);
        // A key beside root under kBase must survive, showing the delete stays inside root.
        MakeKey(kBase + L"\\Sibling", view);

        CRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.m_b64BitView = b64;
        EXPECT_TRUE(reg.DeleteKeyRecurse(root));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, root, view));
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kBase + L"\\Sibling", view));
        // A trailing backslash names the same key.
        MakeKey(root + L"\\C\\C1", view);
        EXPECT_TRUE(reg.DeleteKeyRecurse(root + L"\\"));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, root, view));
    }
}

TEST_F(RegistryTreeTest, DeleteKeyRecurseEdgeCases) {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // A key that is not there counts as deleted.
    EXPECT_TRUE(reg.DeleteKeyRecurse(kBase + L"\\NoSuchKey"));
    // An empty path is refused.
    EXPECT_FALSE(reg.DeleteKeyRecurse(L""));

    // 519 characters fit the 520-character buffer with its terminator; 520 do not.
    const std::wstring prefix = kBase + L"\\";
    // Builds a path of exactly the given length from parts of at most 200 'x'. For 520 the parts
    // are 200, 200 and 99, each followed by a backslash, so the path ends in one. Every part stays
    // below the registry's name length limit.
    auto pathOfLength = [&](size_t length) {
        std::wstring path = prefix;
        while (path.size() < length) {
            const size_t part = std::min<size_t>(200, length - path.size() - 1);
            path += std::wstring(part, L'x');
            if (path.size() < length) path += L"\\";
        }
        return path;
    };
    const std::wstring tooLong = pathOfLength(520);
    ASSERT_EQ(tooLong.size(), 520u);
    MakeKey(tooLong);
    // Over the limit the delete fails, and the key is still there afterwards.
    EXPECT_FALSE(reg.DeleteKeyRecurse(tooLong));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, tooLong, KEY_WOW64_32KEY));

    const std::wstring fits = pathOfLength(519);
    ASSERT_EQ(fits.size(), 519u);
    MakeKey(fits);
    EXPECT_TRUE(reg.DeleteKeyRecurse(fits));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, fits, KEY_WOW64_32KEY));

    // A subkey whose full path would overflow the buffer fails the whole delete
    // and leaves the key it belongs to in place.
    const std::wstring parent = kBase + L"\\Deep";
    // Each name is 250 characters, but the full subkey path runs to 524, past the buffer. Only the
    // recursion into the subkey overflows, since parent itself is short.
    MakeKey(parent + L"\\" + std::wstring(250, L'a') + L"\\" + std::wstring(250, L'b'));
    EXPECT_FALSE(reg.DeleteKeyRecurse(parent));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, parent, KEY_WOW64_32KEY));
}

TEST_F(RegistryTreeTest, CopyKeyMergesIntoExistingDestination) {
    const std::wstring src = kBase + L"\\Src";
    const std::wstring dst = kBase + L"\\Dst";
    const wchar_t alpha[] = L"alpha", old[] = L"old", keep[] = L"keep", deep[] = L"deep";
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, src, KEY_WOW64_32KEY, L"A", REG_SZ, alpha, sizeof(alpha)));
    const DWORD n = 42;
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, src, KEY_WOW64_32KEY, L"N", REG_DWORD, &n, 4));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, src + L"\\Sub\\Deep", KEY_WOW64_32KEY, L"D", REG_SZ, deep, sizeof(deep)));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, dst, KEY_WOW64_32KEY, L"A", REG_SZ, old, sizeof(old)));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, dst, KEY_WOW64_32KEY, L"Extra", REG_SZ, keep, sizeof(keep)));

    // Argument order is destination root, source root, source path, then destination path, as the
    // machine-to-user copy below also shows.
    ASSERT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, src, dst));

    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.SetKey(dst, FALSE));
    // A value in both keys takes the source's data.
    EXPECT_EQ(reg.GetStringValue(L"A"), L"alpha");
    EXPECT_EQ(reg.GetDWORDValue(L"N", 0), 42u);
    // A value only in the destination is kept, so the copy merges rather than replaces.
    EXPECT_EQ(reg.GetStringValue(L"Extra"), L"keep");
    // The second argument names a subkey relative to the current key, so the nested source tree
    // was copied too.
    EXPECT_EQ(reg.GetStringValue(L"D", L"Sub\\Deep"), L"deep");
    // The copy went to the 32-bit view only.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, dst, KEY_WOW64_64KEY));
    ASSERT_TRUE(reg.SetKey(src, FALSE));
    // The source still holds its value after the copy.
    EXPECT_EQ(reg.GetStringValue(L"A"), L"alpha");
}

TEST_F(RegistryTreeTest, CopyKeyFailures) {
    // Missing source: nothing is created at the destination.
    EXPECT_FALSE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, kBase + L"\\None",
                                    kBase + L"\\Dst"));
    // A failed copy from a missing source leaves no destination key behind.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kBase + L"\\Dst", KEY_WOW64_32KEY));
    MakeKey(kBase + L"\\Src");
    // Even with the source present, a copy into HKEY_CURRENT_CONFIG is expected to fail.
    EXPECT_FALSE(CRegistry::CopyKey(HKEY_CURRENT_CONFIG, HKEY_LOCAL_MACHINE, kBase + L"\\Src",
                                    kBase + L"\\Dst"));
}

// Source and destination lie in different hives.
TEST_F(RegistryTreeTest, CopyKeyFromMachineToUserHive) {
    const wchar_t text[] = L"machine";
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kBase + L"\\Src", KEY_WOW64_32KEY, L"T", REG_SZ, text, sizeof(text)));
    ASSERT_TRUE(CRegistry::CopyKey(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kBase + L"\\Src",
                                   kBase + L"\\Copy"));
    std::wstring value;
    EXPECT_TRUE(RawGetString(HKEY_CURRENT_USER, kBase + L"\\Copy", 0, L"T", value));
    EXPECT_EQ(value, L"machine");
}

// Deleting a tree of the user's hive (a forced removal's per-user settings) where
// the user made the key or one of its subkeys a registry link to a machine key: the
// link and everything above it stay, and the machine key keeps what it held.
TEST_F(RegistryTreeTest, DeleteInTheUsersHiveNeverReachesThroughALink) {
    const std::wstring machine = kBase + L"\\Machine";
    // The native name of the machine key in the 32-bit view, which MakeKey creates.
    const std::wstring target = L"\\Registry\\Machine\\Software\\Wow6432Node\\ZivoTest\\Machine";
    // The link is placed at the tree itself, one level below it or two levels below it.
    for (const wchar_t* linkAt : {L"", L"\\A", L"\\A\\B"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(linkAt)));
        MakeKey(machine);
        const std::wstring tree = kBase + L"\\User";
        const DWORD one = 1;
        // When the link lies below the tree, the tree is first made as a plain key in the 64-bit
        // view.
        if (*linkAt != L'\0') ASSERT_TRUE(RawSetValue(HKEY_CURRENT_USER, tree, KEY_WOW64_64KEY, L"V", REG_DWORD, &one, 4));
        ASSERT_TRUE(RawMakeLink(HKEY_CURRENT_USER, tree + linkAt, KEY_WOW64_64KEY, target));
        CRegistry reg = CRegistry::OnRoot(HKEY_CURRENT_USER);
        EXPECT_FALSE(reg.DeleteKeyRecurse(tree));
        // The refusal carries this error, so a caller can tell a link apart from other failures.
        EXPECT_EQ(reg.m_lLastError, ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, machine, KEY_WOW64_32KEY));
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, tree + linkAt, KEY_WOW64_64KEY));
        // The link is removed on its own first, so the tree removal that follows has no link to
        // pass through.
        RawDeleteLink(HKEY_CURRENT_USER, tree + linkAt, KEY_WOW64_64KEY);
        RawDeleteTree(HKEY_CURRENT_USER, tree, KEY_WOW64_64KEY);
    }
}

TEST(RegistryPath, AKeyIsAtItsPathOnlyUnderItsOwnName) {
    struct Case {
        const wchar_t* keyName;
        const wchar_t* path;
        bool at;
    };
    // The key names are compared against root plus the path, in any letter case, and only a whole
    // match counts.
    const std::wstring root = L"\\REGISTRY\\USER\\S-1-5-21-1";
    const Case cases[] = {
        {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Vantelo Inc.\\A", L"Software\\Vantelo Inc.\\A", true},
        {L"\\Registry\\User\\s-1-5-21-1\\SOFTWARE\\vantelo inc.\\a", L"Software\\Vantelo Inc.\\A", true},
        {L"\\REGISTRY\\USER\\S-1-5-21-1", L"", true},
        // Where a link on the way led.
        {L"\\REGISTRY\\MACHINE\\Software\\Wow6432Node\\Vantelo Inc.\\A", L"Software\\Vantelo Inc.\\A", false},
        {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Other", L"Software\\Vantelo Inc.\\A", false},
        {L"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Vantelo Inc.\\A\\B", L"Software\\Vantelo Inc.\\A", false},
        {L"", L"Software", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zivo::IsKeyAtPath(c.keyName, root, c.path), c.at) << testing::PrintToString(std::wstring(c.keyName));
    // With an empty root, not even the user hive's own name counts as being at the empty path.
    EXPECT_FALSE(zivo::IsKeyAtPath(L"\\REGISTRY\\USER\\S-1-5-21-1", L"", L""));
}

} // namespace
