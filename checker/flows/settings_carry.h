#pragma once
// Keeping an edition's settings across its removal: its product key, machine-wide
// and in the interactive user's hive, is copied aside before the uninstaller runs
// and copied back right after; the updater's two preferences are put back after
// the install. All keys below "Software\Vantelo Inc." in the 32-bit view.
#include <windows.h>

#include <string>

#include "discover/product_record.h"

BOOL BackupProductSettings(ProductRecord& record);
// The keys a backup would copy and where to, named in the record; nothing copied.
void NameProductBackupKeys(ProductRecord& record);
void NameCompatibleBackupKeys(ProductRecord& record);
BOOL RestoreProductSettings(ProductRecord& record);
// For an edition setup.ini lists as compatible: its settings go to REGBACKTO.
BOOL BackupCompatibleSettings(ProductRecord& record);
BOOL RestoreCompatibleSettings(ProductRecord& record);
// In place of a removal for an edition upgraded in place.
BOOL KeepProductMarks(ProductRecord& record);

BOOL ReadUpdaterSettings(const std::wstring& strPlatform, DWORD* pnEnableUpgradeEx,
                         DWORD* pnNeverRemindMe);
void WriteUpdaterSettings(const std::wstring& strPlatform, DWORD nEnableUpgradeEx,
                          DWORD nNeverRemindMe);
void MarkConsumerUpgrade(const std::wstring& strKeyPath);
// TvServerMode of the streamer key; 0 when the key or the value is missing.
DWORD ReadServerMode();
