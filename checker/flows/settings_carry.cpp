#include "flows/settings_carry.h"

#include "base/check_log.h"
#include "discover/product_discovery.h"
#include "discover/product_info.h"
#include "registry.h"
#include "registry_copy.h"
#include "server_key.h"
#include "text.h"

namespace {

void ResetBackupState(ProductRecord& r) {
    r.bMachineBackupDone = r.bMachineBackupIsBak = FALSE;
    r.bUserBackupDone = r.bUserBackupIsBak = FALSE;
    r.strMachineKey.clear();
    r.strMachineBackupKey.clear();
    r.strUserKey.clear();
    r.strUserBackupKey.clear();
    r.bUpdaterSettingsSaved = FALSE;
    r.nEnableUpgradeEx = 0;
    r.nNeverRemindMe = 0;
}

const wchar_t* RootName(HKEY hRoot) { return hRoot == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM"; }

// Copies one root's key; a tree of the user's hive that holds a link or goes beyond
// the bounds is left where it is, and the log says so.
BOOL CarryTree(HKEY hRoot, const std::wstring& source, const std::wstring& destination,
               const std::vector<std::wstring>& notCopied = {}) {
    if (source.empty()) return FALSE;
    const zivo::RegCopyOutcome outcome = zivo::CopyKeyTree(hRoot, hRoot, source, destination, notCopied);
    if (outcome.result == zivo::RegCopyResult::Link)
        WriteCheckLog(L"Settings of %s\\%s not carried: a key there is a registry link, left as it is", RootName(hRoot),
                      source.c_str());
    else if (outcome.result == zivo::RegCopyResult::TooLarge)
        WriteCheckLog(L"Settings of %s\\%s not carried: more than %lu keys, %lu levels, %lu values or %llu bytes, "
                      L"left as it is",
                      RootName(hRoot), source.c_str(), zivo::kUserHiveCopyBounds.dwMaxKeys,
                      zivo::kUserHiveCopyBounds.dwMaxDepth, zivo::kUserHiveCopyBounds.dwMaxValues,
                      zivo::kUserHiveCopyBounds.cbMaxData);
    return outcome.result == zivo::RegCopyResult::Copied;
}

// The copy of one root's key: "_bak" beside it, or the REGBACKTO key.
BOOL CopyAside(HKEY hRoot, const std::wstring& source, const std::wstring& backup) {
    return CarryTree(hRoot, source, backup);
}

// The settings go into another product's key without its identity: that key is
// one the discovery scans, and the old product's codes there would make it a
// second installed product. What the key holds of them stays.
BOOL MergeIntoOtherProductKey(HKEY hRoot, const std::wstring& source, const std::wstring& destination) {
    return CarryTree(hRoot, source, destination, {L"PRODUCTID", L"UPGRADEID"});
}

// Back onto the product key (created when the uninstaller removed it), then the
// copy or the product key itself goes; a link in the user's hive stays.
void CopyBack(HKEY hRoot, const std::wstring& productKey, const std::wstring& backup,
              const std::wstring& keyToDelete) {
    CarryTree(hRoot, backup, productKey);
    CRegistry reg = CRegistry::OnRoot(hRoot);
    if (reg.SetKey(keyToDelete, FALSE) && !reg.DeleteKeyRecurse(keyToDelete) &&
        reg.m_lLastError == ERROR_CANT_RESOLVE_FILENAME)
        WriteCheckLog(L"%s\\%s not deleted: a key there is a registry link, left as it is", RootName(hRoot),
                      keyToDelete.c_str());
}

std::wstring UpdaterPlatformKey(const std::wstring& platform) {
    return std::wstring(kUpdaterPlatformsKeyPath) + platform;
}

} // namespace

void NameProductBackupKeys(ProductRecord& r) {
    ResetBackupState(r);
    r.strMachineKey = r.strUserKey = GetProductKeyPath(r);
    r.strMachineBackupKey = r.strMachineKey + L"_bak";
    r.strUserBackupKey = r.strUserKey + L"_bak";
}

BOOL BackupProductSettings(ProductRecord& r) {
    NameProductBackupKeys(r);
    r.bMachineBackupDone = CopyAside(HKEY_LOCAL_MACHINE, r.strMachineKey, r.strMachineBackupKey);
    r.bUserBackupDone = CopyAside(HKEY_CURRENT_USER, r.strUserKey, r.strUserBackupKey);
    if (ReadUpdaterSettings(r.strUpdaterPlatform, &r.nEnableUpgradeEx, &r.nNeverRemindMe))
        r.bUpdaterSettingsSaved = TRUE;
    return TRUE;
}

BOOL RestoreProductSettings(ProductRecord& r) {
    if (r.bMachineBackupDone)
        CopyBack(HKEY_LOCAL_MACHINE, r.strMachineKey, r.strMachineBackupKey, r.strMachineBackupKey);
    if (r.bUserBackupDone)
        CopyBack(HKEY_CURRENT_USER, r.strUserKey, r.strUserBackupKey, r.strUserBackupKey);
    if (r.bConsumerUpgrade) MarkConsumerUpgrade(r.strMachineKey);
    return TRUE;
}

void NameCompatibleBackupKeys(ProductRecord& r) {
    ResetBackupState(r);
    r.strMachineKey = r.strUserKey = GetProductKeyPath(r);
    if (!r.pCompatible->strRegBackTo.empty())
        r.strMachineBackupKey = r.strUserBackupKey =
            std::wstring(kVendorKeyPath) + L"\\" + r.pCompatible->strRegBackTo;

    // Settings that would go back to their own key pass through "_bak" instead.
    const auto choose = [&r](std::wstring& backup, BOOL& isBak) {
        if (backup.empty() || zivo::SameTextNoCase(backup, r.strMachineKey)) {
            isBak = TRUE;
            backup = r.strMachineKey + L"_bak";
        }
    };
    choose(r.strMachineBackupKey, r.bMachineBackupIsBak);
    choose(r.strUserBackupKey, r.bUserBackupIsBak);
}

BOOL BackupCompatibleSettings(ProductRecord& r) {
    if (r.pCompatible == nullptr) return TRUE;
    NameCompatibleBackupKeys(r);
    // Into another product's key only what is not its identity is merged.
    const auto copy = [](HKEY hRoot, const std::wstring& source, const std::wstring& backup, BOOL isBak) {
        return isBak ? CopyAside(hRoot, source, backup) : MergeIntoOtherProductKey(hRoot, source, backup);
    };
    r.bMachineBackupDone = copy(HKEY_LOCAL_MACHINE, r.strMachineKey, r.strMachineBackupKey, r.bMachineBackupIsBak);
    r.bUserBackupDone = copy(HKEY_CURRENT_USER, r.strUserKey, r.strUserBackupKey, r.bUserBackupIsBak);
    return TRUE;
}

BOOL RestoreCompatibleSettings(ProductRecord& r) {
    if (r.bMachineBackupDone)
        CopyBack(HKEY_LOCAL_MACHINE, r.strMachineKey, r.strMachineBackupKey,
                 r.bMachineBackupIsBak ? r.strMachineBackupKey : r.strMachineKey);
    if (r.bUserBackupDone)
        CopyBack(HKEY_CURRENT_USER, r.strUserKey, r.strUserBackupKey,
                 r.bUserBackupIsBak ? r.strUserBackupKey : r.strUserKey);
    return TRUE;
}

BOOL KeepProductMarks(ProductRecord& r) {
    if (r.bConsumerUpgrade) MarkConsumerUpgrade(GetProductKeyPath(r));
    return TRUE;
}

BOOL ReadUpdaterSettings(const std::wstring& strPlatform, DWORD* pnEnableUpgradeEx,
                         DWORD* pnNeverRemindMe) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.SetKey(UpdaterPlatformKey(strPlatform), FALSE)) return FALSE;
    *pnEnableUpgradeEx = reg.GetDWORDValue(L"EnableUpgradeEx", 1);
    *pnNeverRemindMe = reg.GetDWORDValue(L"NeverRemindMe", 0);
    return TRUE;
}

void WriteUpdaterSettings(const std::wstring& strPlatform, DWORD nEnableUpgradeEx,
                          DWORD nNeverRemindMe) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    // A platform the new install did not register stays unregistered.
    if (!reg.SetKey(UpdaterPlatformKey(strPlatform), FALSE)) return;
    reg.SetDWORDValue(L"EnableUpgradeEx", nEnableUpgradeEx);
    reg.SetDWORDValue(L"NeverRemindMe", nNeverRemindMe);
}

void MarkConsumerUpgrade(const std::wstring& strKeyPath) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!strKeyPath.empty() && reg.SetKey(strKeyPath, TRUE)) {
        reg.SetDWORDValue(L"ConsumerUpgrade", 1);
        WriteCheckLog(L"SetKey C2L success");
    } else {
        WriteCheckLog(L"SetKey C2L failed");
    }
}

DWORD ReadServerMode() {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.OpenServerKey(FALSE)) return 0;
    return reg.GetDWORDValue(L"TvServerMode", 0);
}
