#include "discover/product_discovery.h"

#include "run/check_log.h"
#include "registry.h"
#include "server_key.h"

namespace {

constexpr const wchar_t* kConsumerUpgradeCode = L"{6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}";
constexpr const wchar_t* kConsumerUpdaterPlatform = L"PELINORAX00";
constexpr const wchar_t* kConsumerUpdaterProduct = L"SVR";
constexpr const wchar_t* kMainProductKeyName = L"Vantelo Remote Server";

// Uninstall entries of old InstallShield installs, in the order they are tried.
struct LegacyEntry {
    const wchar_t* productCode;
    const wchar_t* logLine;
    bool readsCloudEnable;  // only the old consumer version may be cloud-enabled
};
constexpr LegacyEntry kLegacyEntries[] = {
    {L"{C81D4F26-7B3A-4D05-8E6C-1F9A2B7D3E48}", L"Read old Consumer ver", true},
    {L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}", L"Read old ver 140", false},
    {L"{8D2B6E41-A5C9-4F73-8B1D-3E6A9C0F2B57}", L"Read old ver 120", false},
};

// Editions an old install may really be, recognised by the updater's platform key.
struct LegacyEdition {
    const wchar_t* platformKey;
    bool needsCloud;
    const wchar_t* productCode;
    const wchar_t* upgradeCode;
    const wchar_t* updaterPlatform;
    const wchar_t* updaterProduct;
    const wchar_t* logLine;  // null: nothing logged
};
constexpr LegacyEdition kLegacyEditions[] = {
    {L"WLVO00", true, L"{5C9A2E83-1B7D-4E46-A3F8-0D2C6B9E7A14}",
     L"{A2E7C915-6F3B-4D28-8C5A-9B1E4D7F0C36}", L"WLVO00", L"VanteloPro", L"read Pro old version"},
    {L"YSTR00", true, L"{3B8F1D62-C4A7-4E95-B2D6-E0A5C9F4B781}",
     L"{D7A4B3E8-2C9F-4B61-9E07-4F8C1A6D2E95}", L"YSTR00", L"",
     L"read Pro old version( Corvane )"},
    {L"TARVK00", true, L"{9E1C5F74-B8D2-4A37-A6E9-2C7B0D4F8A13}",
     L"{4F6D8A21-E3C7-4B95-8D1A-6E9F2B5C0D78}", L"TARVK00", L"VanteloPro",
     L"read Pro old version( Drovik )"},
    {L"SXBY00", false, L"{B5C2E9A6-7D4F-4E18-9B3C-1A8D6F2E4C07}",
     L"{2A9D7C4E-F1B6-4D83-A5E2-8C0F3B7D9A64}", L"SXBY00", L"SVR", L"read Saxby version"},
    {L"CRVN80", false, L"{C81D4F26-7B3A-4D05-8E6C-1F9A2B7D3E48}", kConsumerUpgradeCode,
     kConsumerUpdaterPlatform, kConsumerUpdaterProduct, nullptr},
};

} // namespace

std::wstring GetProductKeyPath(const ProductRecord& record) {
    if (record.strRegName.empty()) return {};
    return std::wstring(kVendorKeyPath) + L"\\" + record.strRegName;
}

int ReadProductKey(ProductRecord& record, const RegPathEntry& entry) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.SetKey(std::wstring(kVendorKeyPath) + L"\\" + entry.strRegName, FALSE)) {
        WriteCheckLog(L"SetKey keyPath:%s fail", entry.strRegName.c_str());
        return 0;
    }
    record.strRegName = entry.strRegName;
    record.strProductId = reg.GetStringValue(L"PRODUCTID");
    record.strProductCode = record.strProductId;
    record.strUpgradeCode = reg.GetStringValue(L"UPGRADEID");
    record.strUpdaterPlatform = reg.GetStringValue(L"NKW_NAME");
    record.strUpdaterProduct = reg.GetStringValue(L"NKW_PRODUCT");
    record.strVersion = reg.GetStringValue(L"Version");

    if (!record.strProductCode.empty() || !record.strUpgradeCode.empty()) {
        WriteCheckLog(L"Last installed ProductID:%s in path:%s", record.strProductCode.c_str(),
                      record.strRegName.c_str());
        WriteCheckLog(L"Last installed UpgradeID:%s in path:%s", record.strUpgradeCode.c_str(),
                      record.strRegName.c_str());
        FindUninstallEntry(record);
    } else {
        WriteCheckLog(L"No past ID in HKLM path:%s", record.strRegName.c_str());
    }
    return 1;
}

int FindUninstallEntry(ProductRecord& record) {
    int result = 0;
    // Without a code the entry paths would name the Uninstall key itself.
    if (!record.strProductId.empty()) {
        CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
        const std::wstring installShieldKey =
            std::wstring(kUninstallKeyPath) + L"\\InstallShield_" + record.strProductId;
        const std::wstring msiKey = std::wstring(kUninstallKeyPath) + L"\\" + record.strProductId;
        if (reg.SetKey(installShieldKey, FALSE)) {
            record.m_bUseMsiInstaller = 0;
            record.strUninstallKey = installShieldKey;
            record.strUninstallString = reg.GetStringValue(L"UninstallString");
            // An InstallShield entry without a command hides any Windows Installer one.
            if (!record.strUninstallString.empty()) {
                WriteCheckLog(L"READ InstallShield UninstallString:%s",
                              record.strUninstallString.c_str());
                result = 1;
            }
        } else if (reg.SetKey(msiKey, FALSE)) {
            record.m_bUseMsiInstaller = 1;
            record.strUninstallKey = msiKey;
            record.strUninstallString = reg.GetStringValue(L"UninstallString");
            WriteCheckLog(L"READ MSI UninstallString:%s", record.strUninstallString.c_str());
            result = 1;
        }
    }
    if (result == 0)
        WriteCheckLog(L"No uninstall path found for product:%s", record.strProductId.c_str());
    return result;
}

int ReadCloudEnable(const ProductRecord& record) {
    const std::wstring path = GetProductKeyPath(record);
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (path.empty() || !reg.SetKey(path, FALSE)) return 0;
    const int value = static_cast<int>(reg.GetDWORDValue(L"CloudEnable", 0));
    WriteCheckLog(L"Get CloudEnable val:%d", value);
    return value;
}

void ApplyLegacyEdition(ProductRecord& record) {
    for (const LegacyEdition& edition : kLegacyEditions) {
        CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
        if (!reg.SetKey(std::wstring(kUpdaterPlatformsKeyPath) + edition.platformKey, FALSE))
            continue;
        if (edition.needsCloud && record.nCloudEnable == 0) continue;
        record.strProductCode = edition.productCode;
        record.strUpgradeCode = edition.upgradeCode;
        record.strUpdaterPlatform = edition.updaterPlatform;
        record.strUpdaterProduct = edition.updaterProduct;
        if (edition.logLine) WriteCheckLog(L"%s", edition.logLine);
        return;
    }
}

int UninstallEntryExists(const ProductRecord& record) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    const int exists =
        !record.strUninstallKey.empty() && reg.IsKeyExist(nullptr, record.strUninstallKey) ? 1 : 0;
    WriteCheckLog(L"Check uninstall path:%s exist:%d", record.strUninstallKey.c_str(), exists);
    return exists;
}

int HasServerModeValue(const ProductRecord& record) {
    const std::wstring path = GetProductKeyPath(record);
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (path.empty() || !reg.SetKey(path, FALSE)) return 0;
    return reg.IsValueExist(L"TvServerMode") ? 1 : 0;
}

int CProductInfoReg::ReadInstalledProducts() {
    for (const RegPathEntry& entry : m_vecRegPaths) {
        auto record = NewOrNull<ProductRecord>();
        if (!record) {
            WriteCheckLog(L"Allocate memory error for %s", entry.strRegName.c_str());
            continue;
        }
        if (ReadProductKey(*record, entry) &&
            (!record->strProductCode.empty() || !record->strUpgradeCode.empty())) {
            record->strMsiLogPath = m_strMsiLogPath;
            m_vecCurrentInstallProduct.push_back(std::move(record));
            continue;
        }
        record.reset();
        WriteCheckLog(L"Init RegPath:%s has error, because have no Productcode or Upgrade code",
                      entry.strRegName.c_str());
        if (entry.bMain == 1) DetectLegacyInstall();
    }
    return m_vecCurrentInstallProduct.empty() ? 0 : 1;
}

int CProductInfoReg::DetectLegacyInstall() {
    auto record = NewOrNull<ProductRecord>();
    if (!record) {
        WriteCheckLog(L"Check uninstallPath error");
        return 0;
    }
    record->strRegName = kMainProductKeyName;

    bool found = false;
    for (const LegacyEntry& legacy : kLegacyEntries) {
        CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
        if (!reg.SetKey(std::wstring(kUninstallKeyPath) + L"\\InstallShield_" + legacy.productCode,
                        FALSE))
            continue;
        record->strProductId = legacy.productCode;
        record->strProductCode = legacy.productCode;
        record->strUpgradeCode = kConsumerUpgradeCode;
        record->strUpdaterPlatform = kConsumerUpdaterPlatform;
        record->strUpdaterProduct = kConsumerUpdaterProduct;
        WriteCheckLog(L"%s", legacy.logLine);
        if (legacy.readsCloudEnable) record->nCloudEnable = ReadCloudEnable(*record);
        found = true;
        break;
    }
    if (!found) WriteCheckLog(L"No old ver exist");

    if (record->strProductCode.empty() || record->strUpgradeCode.empty()) return 0;
    FindUninstallEntry(*record);
    ApplyLegacyEdition(*record);
    if (record->nCloudEnable == 0) record->bConsumerUpgrade = 1;
    record->strMsiLogPath = m_strMsiLogPath;
    m_vecCurrentInstallProduct.push_back(std::move(record));
    return 1;
}
