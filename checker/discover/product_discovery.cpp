/*
 * Fills ProductRecord objects from the machine-wide registry. ReadProductKey copies identity and
 * updater names from a product key and then looks up the uninstall entry; ReadOldRelease and
 * ApplyLegacyEdition instead give an install the codes of a known old release or legacy edition.
 * Every function opens its own registry object, so state passes between them only through the
 * record's fields.
 */
#include "discover/product_discovery.h"

#include "discover/editions.h"
#include "base/check_log.h"
#include "registry.h"
#include "server_key.h"

std::wstring GetProductKeyPath(const ProductRecord& record) {
    if (record.strRegName.empty()) return {};
    return std::wstring(kVendorKeyPath) + L"\\" + record.strRegName;
}

// A return of 0 leaves the record untouched; once the key opens, each listed field is overwritten
// from it.
int ReadProductKey(ProductRecord& record, const RegPathEntry& entry) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.SetKey(std::wstring(kVendorKeyPath) + L"\\" + entry.strRegName, FALSE)) {
        WriteCheckLog(L"SetKey keyPath:%s fail", entry.strRegName.c_str());
        return 0;
    }
    record.strRegName = entry.strRegName;
    record.strProductId = reg.GetStringValue(L"PRODUCTID");
    // strProductId keeps the stored code for the uninstall lookup even if ApplyLegacyEdition later
    // replaces strProductCode.
    record.strProductCode = record.strProductId;
    record.strUpgradeCode = reg.GetStringValue(L"UPGRADEID");
    record.strUpdaterPlatform = reg.GetStringValue(L"NKW_NAME");
    record.strUpdaterProduct = reg.GetStringValue(L"NKW_PRODUCT");
    record.strVersion = reg.GetStringValue(L"Version");

    // Either code triggers the uninstall lookup, but it keys on strProductId alone, so a record
    // with only an upgrade code finds no entry.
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
        // The InstallShield_ form is tried first; m_bUseMsiInstaller records which form opened,
        // and CompareWithPackage reads 1 as a minor update.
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
    // Also logged when an InstallShield_ key opens with an empty UninstallString; strUninstallKey
    // and m_bUseMsiInstaller stay set in that case.
    if (result == 0)
        WriteCheckLog(L"No uninstall path found for product:%s", record.strProductId.c_str());
    return result;
}

int ReadCloudEnable(const ProductRecord& record) {
    const std::wstring path = GetProductKeyPath(record);
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    // An empty path is never opened; no name or no key gives 0.
    if (path.empty() || !reg.SetKey(path, FALSE)) return 0;
    const int value = static_cast<int>(reg.GetDWORDValue(L"CloudEnable", 0));
    WriteCheckLog(L"Get CloudEnable val:%d", value);
    return value;
}

void ApplyLegacyEdition(ProductRecord& record) {
    const EditionRow* edition = FindLegacyEdition(
        [](const std::wstring& strPlatformKey) {
            CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
            // No separator is added between kUpdaterPlatformsKeyPath and the platform key name.
            return reg.SetKey(std::wstring(kUpdaterPlatformsKeyPath) + strPlatformKey, FALSE) != FALSE;
        },
        record.nCloudEnable != 0);
    // No matching edition leaves the record's codes as they were.
    if (edition == nullptr) return;
    record.strProductCode = edition->pszProductCode;
    record.strUpgradeCode = edition->pszUpgradeCode;
    record.strUpdaterPlatform = edition->pszUpdaterPlatform;
    record.strUpdaterProduct = edition->pszUpdaterProduct;
    if (edition->pszDiscoveryLog) WriteCheckLog(L"%s", edition->pszDiscoveryLog);
}

int ReadOldRelease(ProductRecord& record) {
    // Set before the lookup, so the record names the streamer's product key even when no release
    // is found.
    record.strRegName = kStreamerProductKeyName;
    const OldReleaseRow* release = FindOldRelease([](const std::wstring& strProductCode) {
        CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
        return reg.SetKey(std::wstring(kUninstallKeyPath) + L"\\InstallShield_" + strProductCode,
                          FALSE) != FALSE;
    });
    if (release == nullptr) {
        WriteCheckLog(L"No old ver exist");
        return 0;
    }
    record.strProductId = release->pszProductCode;
    record.strProductCode = release->pszProductCode;
    record.strUpgradeCode = kStreamerUpgradeCode;
    record.strUpdaterPlatform = kStreamerUpdaterPlatform;
    record.strUpdaterProduct = kStreamerUpdaterProduct;
    WriteCheckLog(L"%s", release->pszLogLine);
    // Read from the product key named above; releases without the flag keep the record's earlier
    // nCloudEnable.
    if (release->bReadsCloudEnable) record.nCloudEnable = ReadCloudEnable(record);
    return 1;
}

int UninstallEntryExists(const ProductRecord& record) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    // An empty key name counts as absent without a registry call.
    const int exists =
        !record.strUninstallKey.empty() && reg.IsKeyExist(nullptr, record.strUninstallKey) ? 1 : 0;
    WriteCheckLog(L"Check uninstall path:%s exist:%d", record.strUninstallKey.c_str(), exists);
    return exists;
}

int HasServerModeValue(const ProductRecord& record) {
    const std::wstring path = GetProductKeyPath(record);
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (path.empty() || !reg.SetKey(path, FALSE)) return 0;
    // Only the value's presence counts; ComputeUpdateStat asks this of the first of several
    // records.
    return reg.IsValueExist(L"TvServerMode") ? 1 : 0;
}
