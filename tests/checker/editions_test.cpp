// The editions table's lookups: discovery and the updater walk the same rows in the
// same order, first match wins, but only the updater may stop at the streamer's
// own platform; old releases are tried in their fixed order.
#include <gtest/gtest.h>

#include <set>

#include "discover/editions.h"
#include "product_codes.h"

namespace {

TEST(Editions, DiscoveryPassesOverTheStreamersOwnPlatform) {
    const struct {
        std::set<std::wstring> platforms;
        bool cloud;
        const wchar_t* legacyKey;   // null: no edition
        const wchar_t* updaterKey;  // null: no edition
    } cases[] = {
        {{L"PELINORAX00"}, true, nullptr, L"PELINORAX00"},
        {{L"PELINORAX00", L"SXBY00"}, false, L"SXBY00", L"PELINORAX00"},
        {{L"PELINORAX00", L"WLVO00"}, true, L"WLVO00", L"PELINORAX00"},
        {{L"CRVN80", L"SXBY00"}, false, L"SXBY00", L"SXBY00"},
        {{L"TARVK00", L"YSTR00", L"WLVO00"}, true, L"WLVO00", L"WLVO00"},
        {{L"TARVK00", L"CRVN80"}, false, L"CRVN80", L"CRVN80"},
        {{L"TARVK00"}, false, nullptr, nullptr},
        {{}, true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto exists = [&](const std::wstring& key) { return c.platforms.count(key) != 0; };
        SCOPED_TRACE(testing::PrintToString(std::vector<std::wstring>(c.platforms.begin(), c.platforms.end())) +
                     (c.cloud ? " cloud" : ""));
        const EditionRow* legacy = FindLegacyEdition(exists, c.cloud);
        const EditionRow* updater = FindUpdaterEdition(exists, c.cloud);
        EXPECT_EQ(legacy ? std::wstring(legacy->pszPlatformKey) : L"-", c.legacyKey ? c.legacyKey : L"-");
        EXPECT_EQ(updater ? std::wstring(updater->pszPlatformKey) : L"-", c.updaterKey ? c.updaterKey : L"-");
        if (legacy) EXPECT_NE(legacy->pszProductCode, nullptr);
    }
}

TEST(Editions, OldReleasesInTheirOrder) {
    using namespace checker_test;
    const struct {
        std::set<std::wstring> entries;
        const wchar_t* found;  // null: none
    } cases[] = {
        {{kOld120Code, kOld140Code, kConsumerCode}, kConsumerCode},
        {{kOld120Code, kOld140Code}, kOld140Code},
        {{kOld120Code}, kOld120Code},
        {{kBusinessCode}, nullptr},
    };
    for (const auto& c : cases) {
        const OldReleaseRow* row =
            FindOldRelease([&](const std::wstring& code) { return c.entries.count(code) != 0; });
        EXPECT_EQ(row ? std::wstring(row->pszProductCode) : L"-", c.found ? c.found : L"-");
    }
}

} // namespace
