/*
 * Exercises CRegistry against the live registry: each test selects a root and key, works through
 * the class, and then checks where the data really landed with the Raw helpers, which name the
 * 32-bit or 64-bit view explicitly. The default view is expected to be the 32-bit branch, which is
 * why raw setup writes use KEY_WOW64_32KEY. Failures are checked by return value and by
 * m_lLastError, and several tests rely on a failed open leaving the previous key selected. The
 * fixture's sandbox is cleared before each table case so that cases never see each other's keys.
 */
#include <gtest/gtest.h>

#include "reg_sandbox.h"
#include "registry.h"
#include "server_key.h"

namespace {

// Path under HKEY_LOCAL_MACHINE that all tests write below; kWowBase is the same key as the 64-bit
// view shows the 32-bit branch.
const std::wstring kBase = L"Software\\ZivoTest";
const std::wstring kWowBase = L"Software\\Wow6432Node\\ZivoTest";

class RegistryTest : public testing::Test {
protected:
    // Built from the two paths the tests write under, kBase and the server key path.
    CRegSandbox m_sandbox{{kBase, kServerKeyPath}};
};

// landsIn is the view flag under which a raw read must find what CRegistry wrote, and absentFrom
// is the other view, where it must not appear.
struct ViewCase {
    BOOL b64BitView;
    REGSAM landsIn;
    REGSAM absentFrom;
};

TEST_F(RegistryTest, EachViewCreatesReadsAndDeletesInItsOwnBranch) {
    const ViewCase cases[] = {
        {.b64BitView = FALSE, .landsIn = KEY_WOW64_32KEY, .absentFrom = KEY_WOW64_64KEY},
        {.b64BitView = TRUE, .landsIn = KEY_WOW64_64KEY, .absentFrom = KEY_WOW64_32KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b64BitView ? "64-bit view" : "default view");
        m_sandbox.Clear();
        CRegistry reg;
        // The view has to be chosen before SetRootKey and SetKey, because those calls open the key
        // the later reads and writes use.
        reg.m_b64BitView = c.b64BitView;
        ASSERT_TRUE(reg.SetRootKey(HKEY_LOCAL_MACHINE));
        // TRUE lets SetKey create the key; with FALSE a missing key makes SetKey fail.
        ASSERT_TRUE(reg.SetKey(kBase + L"\\View", TRUE));
        ASSERT_TRUE(reg.SetStringValue(L"Name", L"written", REG_SZ));

        std::wstring raw;
        EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kBase + L"\\View", c.landsIn, L"Name", raw));
        EXPECT_EQ(raw, L"written");
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kBase + L"\\View", c.absentFrom));
        // The default view is the Wow6432Node branch of the 64-bit hive.
        EXPECT_EQ(RawKeyExists(HKEY_LOCAL_MACHINE, kWowBase + L"\\View", KEY_WOW64_64KEY),
                  !c.b64BitView);

        EXPECT_EQ(reg.GetStringValue(L"Name"), L"written");
        EXPECT_TRUE(reg.IsKeyExist(nullptr, kBase + L"\\View"));

        // A twin in the other branch stays out of sight.
        const wchar_t other[] = L"other";
        // sizeof counts the terminating NUL, so six wide characters, that is 12 bytes, are stored.
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kBase + L"\\Other", c.absentFrom, L"Name",
                                REG_SZ, other, sizeof(other)));
        // The twin exists only in the other view, so neither the existence check nor an open
        // without create may find it.
        EXPECT_FALSE(reg.IsKeyExist(nullptr, kBase + L"\\Other"));
        EXPECT_FALSE(reg.SetKey(kBase + L"\\Other", FALSE));

        // The recursive delete must stay in the object's own view: the View key disappears from
        // landsIn while the Other twin in absentFrom survives.
        ASSERT_TRUE(reg.DeleteKeyRecurse(kBase + L"\\View"));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kBase + L"\\View", c.landsIn));
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kBase + L"\\Other", c.absentFrom));
    }
}

TEST_F(RegistryTest, ServerKeyLivesInDefaultView) {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.SetKey(kBase, TRUE));
    // Without the streamer the key is not there and the previous selection stays.
    EXPECT_FALSE(reg.OpenServerKey(FALSE));
    EXPECT_EQ(reg.GetKeyPath(), kBase);
    EXPECT_EQ(reg.m_lLastError, ERROR_FILE_NOT_FOUND);

    // Only the 64-bit branch holds it: still not found.
    const DWORD one = 1;
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_64KEY, L"CTVSMode",
                            REG_DWORD, &one, sizeof(one)));
    // Still a failure: the open looks only in the default view, and the value written above went
    // to the 64-bit branch.
    EXPECT_FALSE(reg.OpenServerKey(FALSE));

    // TRUE creates the key in the default view; GetKeyPath reports the unredirected path.
    ASSERT_TRUE(reg.OpenServerKey(TRUE));
    EXPECT_EQ(reg.GetKeyPath(), std::wstring(L"Software\\Vantelo Inc.\\Vantelo Remote Server"));
    // The freshly created default-view key does not hold the 64-bit branch's value, so the
    // fallback 7 comes back.
    EXPECT_EQ(reg.GetDWORDValue(L"CTVSMode", 7), 7u);
    ASSERT_TRUE(reg.SetDWORDValue(L"CTVSMode", 2));
    // Seen through the 64-bit view, the default-view key sits under Wow6432Node.
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE,
                             L"Software\\Wow6432Node\\Vantelo Inc.\\Vantelo Remote Server",
                             KEY_WOW64_64KEY));
    EXPECT_EQ(reg.GetDWORDValue(L"CTVSMode", 7), 2u);
    EXPECT_TRUE(reg.OpenServerKey(FALSE));
}

TEST_F(RegistryTest, CurrentUserIsReachedThroughImpersonation) {
    CRegistry reg;  // HKEY_CURRENT_USER by default
    ASSERT_TRUE(reg.SetKey(kBase + L"\\User", TRUE));
    ASSERT_TRUE(reg.SetStringValue(L"Who", L"desktop user", REG_SZ));
    EXPECT_EQ(reg.GetStringValue(L"Who"), L"desktop user");

    // Here the desktop user runs the tests, so the value is in this process's hive too.
    std::wstring raw;
    // View flag 0 passes no view flag, so the helper reads this process's own view of the user's
    // hive.
    EXPECT_TRUE(RawGetString(HKEY_CURRENT_USER, kBase + L"\\User", 0, L"Who", raw));
    EXPECT_EQ(raw, L"desktop user");

    // Every operation reverts the thread before it returns.
    HANDLE token = nullptr;
    // OpenThreadToken fails with ERROR_NO_TOKEN only when the thread has no impersonation token,
    // which proves CRegistry reverted.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

    EXPECT_TRUE(reg.DeleteKeyRecurse(kBase));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, kBase, 0));
}

TEST_F(RegistryTest, RootAndKeySelection) {
    CRegistry reg;
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.SetRootKey(HKEY_LOCAL_MACHINE));
    // Both calls are refused and leave the root unchanged, as the next check confirms.
    EXPECT_FALSE(reg.SetRootKey(HKEY_CURRENT_CONFIG));
    EXPECT_FALSE(reg.SetRootKey(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234))));
    EXPECT_EQ(reg.GetRootKey(), HKEY_LOCAL_MACHINE);

    ASSERT_TRUE(reg.SetKey(kBase + L"\\Sel", TRUE));
    // A failed open keeps the previous key and records the system result.
    EXPECT_FALSE(reg.SetKey(kBase + L"\\Missing", FALSE));
    EXPECT_EQ(reg.m_lLastError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.GetKeyPath(), kBase + L"\\Sel");

    // An empty path makes the root itself the current key.
    EXPECT_TRUE(reg.SetKey(L"", FALSE));
    EXPECT_TRUE(reg.GetKeyPath().empty());
    bool sawSoftware = false;
    std::wstring name;
    // Enumerates until EnumSubKey fails; the comparison ignores case because the test does not
    // rely on how the key name is capitalised.
    for (int i = 0; reg.EnumSubKey(i, name); ++i) sawSoftware |= _wcsicmp(name.c_str(), L"Software") == 0;
    EXPECT_TRUE(sawSoftware);
    // A negative index fails and empties name rather than leaving the previous entry in it.
    EXPECT_FALSE(reg.EnumSubKey(-1, name));
    EXPECT_TRUE(name.empty());
}

TEST_F(RegistryTest, CountsAndEnumerates) {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.SetKey(kBase + L"\\Enum\\A", TRUE));
    ASSERT_TRUE(reg.SetKey(kBase + L"\\Enum\\B", TRUE));
    ASSERT_TRUE(reg.SetKey(kBase + L"\\Enum", FALSE));
    // The two subkeys A and B created above.
    EXPECT_EQ(reg.GetSubKeyCount(), 2);
    std::wstring name;
    EXPECT_TRUE(reg.EnumSubKey(1, name));
    EXPECT_EQ(name, L"B");
    // Index 2 is one past the end: the call fails and clears name.
    EXPECT_FALSE(reg.EnumSubKey(2, name));
    EXPECT_TRUE(name.empty());

    // GetValueCount and GetFirstValueName take a subkey name relative to the current key; A exists
    // but holds no values, giving 0 and an empty name.
    EXPECT_EQ(reg.GetValueCount(L"A"), 0);
    EXPECT_EQ(reg.GetFirstValueName(L"A"), L"");
    ASSERT_TRUE(reg.SetDWORDValue(L"First", 1));
    // An empty subkey name means the current key itself.
    EXPECT_EQ(reg.GetValueCount(L""), 1);
    EXPECT_EQ(reg.GetFirstValueName(L""), L"First");
    EXPECT_TRUE(reg.IsValueExist(L"First"));
    EXPECT_TRUE(reg.DeleteValue(L"First"));
    EXPECT_FALSE(reg.IsValueExist(L"First"));
    EXPECT_FALSE(reg.DeleteValue(L"First"));
    // -1 marks a subkey that could not be opened, distinct from 0 for an empty key.
    EXPECT_EQ(reg.GetValueCount(L"Missing"), -1);

    ASSERT_TRUE(reg.SetKey(kBase + L"\\Enum\\A", FALSE));
    // Deletes the very key that is selected, so later queries on it have nothing to open.
    reg.DeleteKeyRecurse(kBase + L"\\Enum\\A");
    EXPECT_EQ(reg.GetSubKeyCount(), -1);  // the selected key is gone
}

struct DwordCase {
    const char* what;
    DWORD type;
    // For the empty case a sibling value is written instead, so the key exists and only the value
    // is missing.
    std::vector<BYTE> data;  // empty: value not written
    DWORD expected;
};

TEST_F(RegistryTest, GetDWORDValueTakesAtMostFourBytes) {
    // Marker distinct from every value the cases store, so a fallback cannot be mistaken for a
    // read.
    const DWORD kDefault = 0xDEFA;
    // Data is little-endian: bytes 78 56 34 12 read as 0x12345678. Eight QWORD bytes exceed four
    // and give the default, while two binary bytes AA BB fill only the low half, giving
    // 0x0000BBAA.
    const DwordCase cases[] = {
        {.what = "missing value", .type = REG_DWORD, .data = {}, .expected = kDefault},
        {.what = "REG_DWORD", .type = REG_DWORD, .data = {0x78, 0x56, 0x34, 0x12}, .expected = 0x12345678},
        {.what = "8-byte REG_QWORD", .type = REG_QWORD, .data = {1, 0, 0, 0, 0, 0, 0, 0}, .expected = kDefault},
        {.what = "4-byte REG_BINARY", .type = REG_BINARY, .data = {0x01, 0x02, 0x03, 0x04}, .expected = 0x04030201},
        {.what = "2-byte REG_BINARY", .type = REG_BINARY, .data = {0xAA, 0xBB}, .expected = 0x0000BBAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        const std::wstring path = kBase + L"\\Dword";
        if (!c.data.empty()) {
            // Written in the 32-bit view, where a default-view CRegistry reads.
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, L"V", c.type,
                                    c.data.data(), static_cast<DWORD>(c.data.size())));
        } else {
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, L"Other",
                                    REG_DWORD, "\0\0\0\0", 4));
        }
        CRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.SetKey(path, FALSE));
        EXPECT_EQ(reg.GetDWORDValue(L"V", kDefault), c.expected);
    }
    CRegistry missingKey;
    missingKey.SetRootKey(HKEY_LOCAL_MACHINE);
    // Assigning the path directly skips SetKey, which would fail on the missing key, so
    // GetDWORDValue itself meets the failed open and returns the default.
    missingKey.m_strKeyPath = kBase + L"\\NoSuchKey";
    EXPECT_EQ(missingKey.GetDWORDValue(L"V", kDefault), kDefault);
}

struct StringCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    std::wstring expected;
};

// Copies byteCount raw bytes of the wide string's buffer, terminator included when counted;
// byteCount must not exceed twice the length plus one. L"abc" with 8 bytes is three characters and
// the NUL.
std::vector<BYTE> Bytes(const std::wstring& text, size_t byteCount) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + byteCount);
}

TEST_F(RegistryTest, GetStringValueReadsOnlyTextTypes) {
    const std::wstring abc = L"abc";
    // Byte counts trace as: 6 bytes give abc without a NUL; 5 bytes give ab plus a stray byte that
    // is dropped; ab NUL cd stops at the NUL.
    const StringCase cases[] = {
        {.what = "REG_SZ", .type = REG_SZ, .data = Bytes(abc, 8), .expected = L"abc"},
        {.what = "REG_EXPAND_SZ stays unexpanded", .type = REG_EXPAND_SZ, .data = Bytes(L"%TEMP%\\x", 18),
         .expected = L"%TEMP%\\x"},
        {.what = "REG_DWORD", .type = REG_DWORD, .data = {1, 0, 0, 0}, .expected = L""},
        {.what = "REG_MULTI_SZ", .type = REG_MULTI_SZ, .data = Bytes(std::wstring(L"a\0b\0", 5), 10), .expected = L""},
        {.what = "no terminating NUL", .type = REG_SZ, .data = Bytes(abc, 6), .expected = L"abc"},
        {.what = "odd byte count", .type = REG_SZ, .data = Bytes(abc, 5), .expected = L"ab"},
        {.what = "NUL inside", .type = REG_SZ, .data = Bytes(std::wstring(L"ab\0cd", 5), 10), .expected = L"ab"},
        {.what = "empty data", .type = REG_SZ, .data = {}, .expected = L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kBase + L"\\Str\\Sub", KEY_WOW64_32KEY, L"V",
                                c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
        CRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.SetKey(kBase + L"\\Str", FALSE));
        // GetStringValue takes the value name first and the subkey second; GetValueType takes them
        // the other way round.
        EXPECT_EQ(reg.GetStringValue(L"V", L"Sub"), c.expected);
        // The stored type is still reported for cases where the string read gives nothing.
        EXPECT_EQ(reg.GetValueType(L"Sub", L"V"), c.type);
    }
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.SetKey(kBase + L"\\Str", FALSE));
    // A missing value gives an empty string, type 0 and ERROR_FILE_NOT_FOUND in m_lLastError.
    EXPECT_EQ(reg.GetStringValue(L"Missing", L"Sub"), L"");
    EXPECT_EQ(reg.GetValueType(L"Sub", L"Missing"), 0u);
    EXPECT_EQ(reg.m_lLastError, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SetStringValueStoresTerminator) {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.SetKey(kBase, TRUE));
    ASSERT_TRUE(reg.SetStringValue(L"DCode", L"ABCDEF123456", REG_SZ));
    DWORD type = 0, size = 0;
    // A null data buffer makes RegGetValueW report only the size; without a view flag this path
    // names the 32-bit branch from the 64-bit side.
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\ZivoTest", L"DCode",
                           RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Twelve characters plus the terminator, at two bytes each: 13 × 2 = 26.
    EXPECT_EQ(size, 26u);

    const BYTE secret[] = {1, 2, 3};
    ASSERT_TRUE(reg.SetProxyPassword(secret, sizeof(secret)));
    // The value goes into the current key as REG_BINARY under the name CloudProxyPassword.
    EXPECT_EQ(reg.GetValueType(L"", L"CloudProxyPassword"), static_cast<DWORD>(REG_BINARY));
}

} // namespace
