/*
 * Lookup tables of the known editions; each lookup walks its table in order and returns the first
 * row its caller's predicate accepts, so row order decides the result. The old consumer code
 * appears both in the old-release table and in the last edition row.
 */
#include "discover/editions.h"

#include "server_key.h"

namespace {

constexpr const wchar_t* kOldConsumerCode = L"{C81D4F26-7B3A-4D05-8E6C-1F9A2B7D3E48}";

// In the order discovery tries them.
constexpr OldReleaseRow kOldReleases[] = {
    {kOldConsumerCode, L"Read old Consumer ver", true},
    {L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}", L"Read old ver 140", false},
    {L"{8D2B6E41-A5C9-4F73-8B1D-3E6A9C0F2B57}", L"Read old ver 120", false},
};

// In the updater's order; discovery goes through the same rows without the first.
constexpr EditionRow kEditions[] = {
    {kStreamerUpdaterPlatform, false, kStreamerUpdaterPlatform, kStreamerUpdaterProduct, nullptr, nullptr,
     nullptr, false},
    {L"WLVO00", true, L"WLVO00", L"VanteloPro", L"{5C9A2E83-1B7D-4E46-A3F8-0D2C6B9E7A14}",
     L"{A2E7C915-6F3B-4D28-8C5A-9B1E4D7F0C36}", L"read Pro old version", true},
    {L"YSTR00", true, L"YSTR00", L"", L"{3B8F1D62-C4A7-4E95-B2D6-E0A5C9F4B781}",
     L"{D7A4B3E8-2C9F-4B61-9E07-4F8C1A6D2E95}", L"read Pro old version( Corvane )", true},
    {L"TARVK00", true, L"TARVK00", L"VanteloPro", L"{9E1C5F74-B8D2-4A37-A6E9-2C7B0D4F8A13}",
     L"{4F6D8A21-E3C7-4B95-8D1A-6E9F2B5C0D78}", L"read Pro old version( Drovik )", true},
    {L"SXBY00", false, L"SXBY00", L"SVR", L"{B5C2E9A6-7D4F-4E18-9B3C-1A8D6F2E4C07}",
     L"{2A9D7C4E-F1B6-4D83-A5E2-8C0F3B7D9A64}", L"read Saxby version", true},
    // The old consumer release under the platform it was registered with.
    {L"CRVN80", false, kStreamerUpdaterPlatform, kStreamerUpdaterProduct, kOldConsumerCode,
     kStreamerUpgradeCode, nullptr, true},
};

// Indexed by ProductKind.
constexpr ProductKindRow kProductKinds[] = {
    {L"Server", L"TvService.exe", L""},
    {L"Server for Business", L"TvServiceB.exe", L""},
    {L"Server", L"TvService.exe", kServerKeyPath},
    {L"Server", L"TvService.exe", L""},
};
// GetProductKindRow indexes the array by kind after a range check against PRODUCT_KIND_NONE, so
// the array must have exactly that many rows.
static_assert(sizeof(kProductKinds) / sizeof(kProductKinds[0]) == PRODUCT_KIND_NONE,
              "one row for every kind");

// Short-circuit: for a cloud-only row with cloud off, the platform predicate is not called.
bool Applies(const EditionRow& row, const PlatformExists& platformExists, bool bCloudEnabled) {
    return (!row.bNeedsCloud || bCloudEnabled) && platformExists(row.pszPlatformKey);
}

} // namespace

const OldReleaseRow* FindOldRelease(
    const std::function<bool(const std::wstring& strProductCode)>& entryExists) {
    for (const OldReleaseRow& row : kOldReleases)
        if (entryExists(row.pszProductCode)) return &row;
    return nullptr;
}

const EditionRow* FindLegacyEdition(const PlatformExists& platformExists, bool bCloudEnabled) {
    // The streamer's row has no product code, so legacy discovery starts at the second row.
    for (const EditionRow& row : kEditions)
        if (row.pszProductCode != nullptr && Applies(row, platformExists, bCloudEnabled)) return &row;
    return nullptr;
}

const EditionRow* FindUpdaterEdition(const PlatformExists& platformExists, bool bCloudEnabled) {
    // Here the streamer's own row is included and wins whenever its platform key exists.
    for (const EditionRow& row : kEditions)
        if (Applies(row, platformExists, bCloudEnabled)) return &row;
    return nullptr;
}

bool IsUninstalledAsStreamer(const std::wstring& strPlatform) {
    for (const EditionRow& row : kEditions)
        if (row.bUninstalledAsStreamer && strPlatform == row.pszPlatformKey) return true;
    return false;
}

const ProductKindRow* GetProductKindRow(int nKind) {
    // PRODUCT_KIND_NONE itself is out of range and gives null.
    if (nKind < 0 || nKind >= PRODUCT_KIND_NONE) return nullptr;
    return &kProductKinds[nKind];
}
