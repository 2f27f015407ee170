#pragma once
// The streamer editions the checker knows by name, as plain data: the identity an
// old install is given, the updater platforms and products, whose uninstaller the
// updater runs for a platform, and the folder and programs of each kind of forced
// removal. Each lookup keeps its caller's order; the first row that applies wins.
#include <functional>
#include <string>

// The streamer itself: the upgrade code of its release line, the updater platform
// and product it is registered as, and the product key its old releases kept.
inline constexpr const wchar_t* kStreamerUpgradeCode = L"{6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}";
inline constexpr const wchar_t* kStreamerUpdaterPlatform = L"PELINORAX00";
inline constexpr const wchar_t* kStreamerUpdaterProduct = L"SVR";
inline constexpr const wchar_t* kStreamerProductKeyName = L"Vantelo Remote Server";
// The business edition's product code; compared as stored, not as a GUID.
inline constexpr const wchar_t* kBusinessProductCode = L"{E4B92C17-3D8F-4A61-B07E-5C2D9F1A6B83}";
// The installed streamer's certificate tool, beside its service executable.
inline constexpr const wchar_t* kCertificateToolExe = L"TvSelfSignCertUtil.exe";

// An old InstallShield release of the streamer, known by its uninstall entry
// "InstallShield_<code>".
struct OldReleaseRow {
    const wchar_t* pszProductCode;
    const wchar_t* pszLogLine;
    bool bReadsCloudEnable;  // only the old consumer release may be cloud-enabled
};
// The first release, in the order discovery tries them, whose entry exists; null
// when none does.
const OldReleaseRow* FindOldRelease(
    const std::function<bool(const std::wstring& strProductCode)>& entryExists);

// An edition the updater knows by its platform key (below its Platforms key).
struct EditionRow {
    const wchar_t* pszPlatformKey;
    bool bNeedsCloud;                   // counts only where CloudEnable is not 0
    const wchar_t* pszUpdaterPlatform;  // the names the updater files it under
    const wchar_t* pszUpdaterProduct;
    // The codes an old install found under the key takes; null for the streamer
    // itself, which discovery never gives an old install as an identity.
    const wchar_t* pszProductCode;
    const wchar_t* pszUpgradeCode;
    const wchar_t* pszDiscoveryLog;     // logged when an old install takes it; null: nothing
    bool bUninstalledAsStreamer;        // the updater's uninstaller is called as the streamer's platform
};
using PlatformExists = std::function<bool(const std::wstring& strPlatformKey)>;
// The edition an old install really is: the first row with codes whose platform
// key exists (and whose cloud condition holds); null when none applies.
const EditionRow* FindLegacyEdition(const PlatformExists& platformExists, bool bCloudEnabled);
// The updater names of a product whose settings key lacks them: the first row, in
// the updater's order (the streamer first), whose key exists and whose cloud
// condition holds; null when none applies.
const EditionRow* FindUpdaterEdition(const PlatformExists& platformExists, bool bCloudEnabled);
// Whether the updater runs the streamer's uninstaller for this platform name; an
// exact comparison with the editions' platform keys, letter case included.
bool IsUninstalledAsStreamer(const std::wstring& strPlatform);

// The kinds of forced removal; fixed values, logged with %d.
enum ProductKind {
    PRODUCT_KIND_LEGACY = 0,         // legacy streamer edition
    PRODUCT_KIND_BUSINESS = 1,       // business edition
    PRODUCT_KIND_BUSINESS_MAIN = 2,  // business edition registered as the streamer
    PRODUCT_KIND_INSTALLED = 3,      // the streamer just installed (service set-up)
    PRODUCT_KIND_NONE = 4,
};

// One row of the product-kind table: every path a forced removal builds comes from it.
struct ProductKindRow {
    const wchar_t* pszSubfolder;    // product folder below the install location
    const wchar_t* pszServiceExe;   // service executable in the product folder
    const wchar_t* pszSettingsKey;  // HKLM/HKCU key removed with the records, or empty
};
// The row of a kind 0 to 3; null for any other kind.
const ProductKindRow* GetProductKindRow(int nKind);
