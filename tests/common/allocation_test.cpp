// Allocation that reports failure as null.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "allocation.h"

namespace {

struct PlainRecord {
    int nCount;
    DWORD dwFlags;
    wchar_t szName[16];
};

TEST(NewOrNull, GivesAnOwnedValueInitialisedObject) {
    // Value-initialised: a plain record starts zeroed, never with what the heap held.
    for (int i = 0; i < 64; ++i) {
        const auto record = zivo::NewOrNull<PlainRecord>();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->nCount, 0);
        EXPECT_EQ(record->dwFlags, 0u);
        for (wchar_t c : record->szName) EXPECT_EQ(c, L'\0');
        record->nCount = -1;
        record->dwFlags = 0xFFFFFFFF;
        for (wchar_t& c : record->szName) c = L'x';
    }
}

TEST(NewOrNull, NullWhenMemoryRunsOut) {
    struct Huge {
        // Past any address space this process can have, 32-bit or 64-bit.
        char bytes[static_cast<size_t>(PTRDIFF_MAX) - 4096];
    };
    EXPECT_EQ(zivo::NewOrNull<Huge>(), nullptr);
}

} // namespace
