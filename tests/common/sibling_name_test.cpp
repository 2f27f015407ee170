// The fresh name a program's file takes beside its first choice: made from random
// bytes only, so that nobody who sees the process id and the clock can make it
// first.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "log_folder.h"

namespace {

using Bytes = uint8_t[zivo::kSiblingRandomBytes];

// The random source a test hands in: fixed bytes, or none at all.
Bytes g_fixed = {};
bool FixedBytes(uint8_t* pBytes, size_t cb) {
    if (cb != sizeof(g_fixed)) return false;
    std::memcpy(pBytes, g_fixed, cb);
    return true;
}
bool NoBytes(uint8_t*, size_t) { return false; }

TEST(SiblingName, RandomBytesAsHexGoBeforeTheLastExtension) {
    struct Case {
        const wchar_t* name;
        DWORD pid;
        Bytes random;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"unpack.log", 4711, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, L"unpack.4711-0123456789abcdef.log"},
        {L"Vetra.log.txt", 7, {0, 0, 0, 0, 0, 0, 0, 0xff}, L"Vetra.log.7-00000000000000ff.txt"},
        {L"Vetra.plan.json", 4294967295u, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         L"Vetra.plan.4294967295-ffffffffffffffff.json"},
        // No extension, and a dot only in the folder: the digits go at the end.
        {L"C:\\T.d\\log", 1, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}, L"C:\\T.d\\log.1-1020304050607080"},
        {L"log", 2, {}, L"log.2-0000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zivo::SiblingName(c.name, c.pid, c.random), c.expected) << testing::PrintToString(std::wstring(c.name));
}

// The name depends on the process id and the drawn bytes, on nothing a user could
// read off the machine: the same bytes give the same name whenever they are drawn,
// and a source that gives none gives no name.
TEST(SiblingName, IsDrawnFromTheRandomSourceAlone) {
    const Bytes bytes = {0x9f, 0x3c, 0x2a, 0x7d, 0x41, 0xb0, 0xe8, 0x56};
    std::memcpy(g_fixed, bytes, sizeof(bytes));
    const std::wstring first = zivo::DrawSiblingName(L"Vetra.plan.json", 4711, FixedBytes);
    Sleep(20);  // another tick count
    EXPECT_EQ(zivo::DrawSiblingName(L"Vetra.plan.json", 4711, FixedBytes), first);
    EXPECT_EQ(first, L"Vetra.plan.4711-9f3c2a7d41b0e856.json");

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(zivo::DrawSiblingName(L"Vetra.plan.json", 4711, NoBytes), L"");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

// The system's source: 64 bits a name, never the same twice in a run of draws.
TEST(SiblingName, TheSystemsSourceGivesAFreshNameEachDraw) {
    std::set<std::wstring> names;
    const std::wstring prefix = L"Vetra.plan.4711-";
    for (int i = 0; i < 64; ++i) {
        const std::wstring name = zivo::DrawSiblingName(L"Vetra.plan.json", 4711, nullptr);
        ASSERT_EQ(name.size(), prefix.size() + 16 + 5) << testing::PrintToString(name);
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", prefix.size()), prefix.size() + 16);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 64u);
}

} // namespace
