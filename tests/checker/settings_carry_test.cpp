// Settings kept aside and put back in the real registry, with the uninstaller's
// deletion done by the test.
#include <gtest/gtest.h>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "product_codes.h"
#include "discover/product_info.h"
#include "flows/settings_carry.h"

namespace {

using namespace checker_test;

// Each test gets its own fixture, so m_record starts fresh per test. Inside one test's loop,
// though, the same record is reused, and flags set by an earlier pass stay set unless that pass's
// calls change them.
class SettingsCarry : public testing::Test {
protected:
    // Only the registry name and the updater platform are filled here. Every other record field
    // the tests rely on is either set by the test itself or by the backup calls.
    void SetUp() override {
        m_record.strRegName = L"Vantelo Remote Server";
        m_record.strUpdaterPlatform = L"PELINORAX00";
    }
    CRegSandbox m_sandbox = MakeProductSandbox({});
    CPrivateTemp m_temp;
    ProductRecord m_record;
};

// Only the machine key exists, so backup sets only the machine flag. After the machine tree is
// deleted, restore must rebuild it from the _bak copy. It also writes ConsumerUpgrade=1 because
// the record asks for it, removes the copy, creates no per-user key and logs exactly one line.
TEST_F(SettingsCarry, MachineKeyAloneGoesAsideAndComesBackWithTheConsumerMark) {
    SetString(kServerKey, L"Kept", L"machine");
    m_record.bConsumerUpgrade = 1;
    BackupProductSettings(m_record);
    EXPECT_TRUE(m_record.bMachineBackupDone);
    EXPECT_FALSE(m_record.bUserBackupDone);  // no per-user key
    EXPECT_FALSE(m_record.bUpdaterSettingsSaved);  // no platform key
    EXPECT_EQ(MachineString(kServerKey + L"_bak", L"Kept"), L"machine");

    // Without this delete the original key would still be there, and the checks below could pass
    // even if the restore did nothing.
    RawDeleteTree(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY);  // the uninstaller
    RestoreProductSettings(m_record);
    EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"machine");
    EXPECT_EQ(MachineDword(kServerKey, L"ConsumerUpgrade"), 1u);
    EXPECT_FALSE(MachineKey(kServerKey + L"_bak"));
    EXPECT_FALSE(UserKey(kServerKey));
    // The whole log is compared, so any extra message also fails the test, for example one about
    // the absent per-user or platform key.
    EXPECT_EQ(m_temp.LogMessages(), std::vector<std::wstring>{L"SetKey C2L success"});
}

// Two values of strRegBackTo send the compatible backup through the _bak copy. One is empty. The
// other matches the registry name only when case is ignored. Although the platform key holds
// NeverRemindMe, bUpdaterSettingsSaved stays false. The restored key also gets no ConsumerUpgrade
// value even though the record sets bConsumerUpgrade.
TEST_F(SettingsCarry, CompatibleEditionWithoutRegBackToPassesThroughBak) {
    for (const wchar_t* regBackTo : {L"", L"VANTELO REMOTE SERVER"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(regBackTo)));
        // Each pass starts from a cleared sandbox and writes the same keys again. That way the
        // first pass's restored key cannot satisfy the second pass's checks.
        m_sandbox.Clear();
        SetString(kServerKey, L"Kept", L"machine");
        SetDword(kPlatformsKey + L"\\PELINORAX00", L"NeverRemindMe", 1);
        CompatibleProduct compatible;
        compatible.strRegBackTo = regBackTo;
        m_record.pCompatible = &compatible;
        m_record.bConsumerUpgrade = 1;
        BackupCompatibleSettings(m_record);
        EXPECT_TRUE(m_record.bMachineBackupIsBak);
        EXPECT_EQ(m_record.strMachineBackupKey, kServerKey + L"_bak");
        EXPECT_FALSE(m_record.bUpdaterSettingsSaved);
        RawDeleteTree(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY);
        RestoreCompatibleSettings(m_record);
        EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"machine");
        EXPECT_FALSE(MachineKey(kServerKey + L"_bak"));
        EXPECT_EQ(MachineDword(kServerKey, L"ConsumerUpgrade"), 0xFFFFFFFFu);  // no mark here
    }
}

// Settings moved into another product's key leave its identity alone: the old
// product's codes are never created there, the key's own codes stay; every other
// value and subkey is merged, machine-wide and per user.
TEST_F(SettingsCarry, CompatibleEditionNeverGivesItsCodesToTheKeyNamedBack) {
    // The three cases cover the target key having no codes, both codes, or only a product code.
    // The merge must leave whatever is there as it was and never add the old product's codes.
    const struct {
        const char* what;
        const wchar_t* ownProductId;  // what the key named back holds before; null: nothing
        const wchar_t* ownUpgradeId;
    } cases[] = {
        {"key named back is new", nullptr, nullptr},
        {"key named back has codes of its own", L"{OWN-PRODUCT}", L"{OWN-UPGRADE}"},
        {"key named back has a product code only", L"{OWN-PRODUCT}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        // The old product has codes and version 3.3.0.0. The version must be merged into the
        // business key, while PRODUCTID and UPGRADEID must not be.
        WriteProductKey(kServerKey, L"{OLD-PRODUCT}", L"{OLD-UPGRADE}", L"3.3.0.0");
        SetString(kServerKey, L"Kept", L"machine");
        SetString(kServerKey + L"\\Sub\\Deep", L"Inner", L"deep");
        // The per-user copy also holds the old PRODUCTID, so the per-user merge has to skip that
        // code as well.
        SetUserString(kServerKey, L"PRODUCTID", L"{OLD-PRODUCT}");
        SetUserString(kServerKey, L"Kept", L"user");
        if (c.ownProductId) {
            SetString(kBusinessKey, L"PRODUCTID", c.ownProductId);
            SetUserString(kBusinessKey, L"PRODUCTID", c.ownProductId);
        }
        if (c.ownUpgradeId) SetString(kBusinessKey, L"UPGRADEID", c.ownUpgradeId);
        // A Kept value already sits in the target. Reading "machine" after the restore shows that
        // merged values overwrite existing ones.
        SetString(kBusinessKey, L"Kept", L"overwritten");

        CompatibleProduct compatible;
        compatible.strRegBackTo = L"Vantelo Remote Server for Business";
        m_record.pCompatible = &compatible;
        BackupCompatibleSettings(m_record);
        EXPECT_TRUE(m_record.bMachineBackupDone);
        EXPECT_TRUE(m_record.bUserBackupDone);
        // A named target means the settings go straight to that key rather than to a _bak copy.
        EXPECT_FALSE(m_record.bMachineBackupIsBak);
        RawDeleteTree(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY);  // the uninstaller
        RestoreCompatibleSettings(m_record);

        EXPECT_EQ(MachineString(kBusinessKey, L"Kept"), L"machine");
        EXPECT_EQ(MachineString(kBusinessKey + L"\\Sub\\Deep", L"Inner"), L"deep");
        EXPECT_EQ(MachineString(kBusinessKey, L"Version"), L"3.3.0.0");
        EXPECT_EQ(UserString(kBusinessKey, L"Kept"), L"user");
        // When the target had no code of its own, the value must read empty. The old product's
        // code must never appear there.
        EXPECT_EQ(MachineString(kBusinessKey, L"PRODUCTID"), c.ownProductId ? c.ownProductId : L"");
        EXPECT_EQ(MachineString(kBusinessKey, L"UPGRADEID"), c.ownUpgradeId ? c.ownUpgradeId : L"");
        EXPECT_EQ(UserString(kBusinessKey, L"PRODUCTID"), c.ownProductId ? c.ownProductId : L"");
        EXPECT_FALSE(MachineKey(kServerKey));
        // The test deletes only the machine tree. The per-user key being gone therefore shows that
        // the carry moved the user settings rather than copying them.
        EXPECT_FALSE(UserKey(kServerKey));
    }
}

// ReadUpdaterSettings returns false and leaves its outputs untouched until the platform subkey
// exists, and WriteUpdaterSettings does not create the subkey. Once the subkey exists, missing
// values read as enable 1 and never-remind 0. ReadServerMode reads TvServerMode from the server
// key and gives 0 when that value is absent.
TEST_F(SettingsCarry, UpdaterPreferencesAndServerMode) {
    const std::wstring platform = kPlatformsKey + L"\\PELINORAX00";
    // 7 is a value neither setting takes by default, so an output that stayed unwritten shows up
    // as 7.
    DWORD enable = 7, never = 7;
    EXPECT_FALSE(ReadUpdaterSettings(L"PELINORAX00", &enable, &never));
    EXPECT_EQ(enable, 7u);
    WriteUpdaterSettings(L"PELINORAX00", 0, 1);  // not registered: nothing is written
    EXPECT_FALSE(MachineKey(platform));
    EXPECT_EQ(ReadServerMode(), 0u);

    CreateKey(platform);
    EXPECT_TRUE(ReadUpdaterSettings(L"PELINORAX00", &enable, &never));
    EXPECT_EQ(enable, 1u);  // defaults of missing values
    EXPECT_EQ(never, 0u);
    WriteUpdaterSettings(L"PELINORAX00", 0, 1);
    EXPECT_TRUE(ReadUpdaterSettings(L"PELINORAX00", &enable, &never));
    EXPECT_EQ(enable, 0u);
    EXPECT_EQ(never, 1u);

    SetDword(kServerKey, L"TvServerMode", 2);
    EXPECT_EQ(ReadServerMode(), 2u);
}

// The user's hive as a user may shape it against the elevated checker: the key a
// copy goes to, or a key of the tree it comes from, made a registry link to a
// machine key, or more keys than a copy carries. The machine key is never written
// or deleted, the user's settings stay where they are, the log says why, and the
// machine settings are carried as usual.
TEST_F(SettingsCarry, TheUsersHiveCannotSteerTheCopyOrTheDeleteToAMachineKey) {
    // Each shape is one way the user's hive is arranged before, or between, backup and restore.
    enum class Shape { BackupIsLink, BackupBecomesLinkBeforeRestore, SubkeyIsLink, TooManyKeys };
    struct Case {
        const char* what;
        Shape shape;
        std::wstring logLine;
    };
    // Both link cases share this suffix. Only the key named before it differs: the key itself for
    // a link at backup time, and the _bak key for a link that appears before the restore.
    const std::wstring linkLine = L" not carried: a key there is a registry link, left as it is";
    const Case cases[] = {
        {"the backup key is a link", Shape::BackupIsLink, L"Settings of HKCU\\" + kServerKey + linkLine},
        {"the backup key becomes a link before the restore", Shape::BackupBecomesLinkBeforeRestore,
         L"Settings of HKCU\\" + kServerKey + L"_bak" + linkLine},
        {"a subkey is a link", Shape::SubkeyIsLink, L"Settings of HKCU\\" + kServerKey + linkLine},
        {"more keys than a copy carries", Shape::TooManyKeys,
         L"Settings of HKCU\\" + kServerKey +
             L" not carried: more than 256 keys, 8 levels, 4096 values or 4194304 bytes, left as it is"},
    };
    // The machine key a link leads to: another edition's settings.
    const std::wstring target = L"\\Registry\\Machine\\Software\\Wow6432Node\\Vantelo Inc.\\" +
                                kBusinessKey.substr(kBusinessKey.find_last_of(L'\\') + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        // Removing the log keeps a line written by an earlier case from satisfying this case's
        // Contains check.
        DeleteFileW(m_temp.LogPath().c_str());
        // The business key is the machine key every link points at. Its Machine value must
        // survive, and no Kept value may appear in it.
        SetString(kBusinessKey, L"Machine", L"kept");
        SetString(kServerKey, L"Kept", L"machine");
        SetUserString(kServerKey, L"Kept", L"user");
        std::vector<std::wstring> links;
        const auto link = [&](const std::wstring& path) {
            // An ASSERT inside a lambda returns only from the lambda. A failed link is therefore
            // recorded as a failure, but the case keeps running.
            ASSERT_TRUE(RawMakeLink(HKEY_CURRENT_USER, path, KEY_WOW64_64KEY, target));
            // Every link made is recorded so it can be removed after the restore and before the
            // checks read the registry.
            links.push_back(path);
        };
        if (c.shape == Shape::BackupIsLink) link(kServerKey + L"_bak");
        if (c.shape == Shape::SubkeyIsLink) link(kServerKey + L"\\Sub");
        // 300 subkeys exceed the 256-key limit quoted in the expected log line.
        if (c.shape == Shape::TooManyKeys)
            for (int i = 0; i < 300; ++i) SetUserString(kServerKey + L"\\K" + std::to_wstring(i), L"V", L"x");

        // Backup still reports success and carries the machine settings in every shape. Only the
        // user's tree is left alone.
        EXPECT_TRUE(BackupProductSettings(m_record));
        EXPECT_TRUE(m_record.bMachineBackupDone);
        // The user backup must already exist here. Its _bak key is then swapped for a link, so
        // only the restore runs into it, and the log names _bak rather than the original key.
        if (c.shape == Shape::BackupBecomesLinkBeforeRestore) {
            ASSERT_TRUE(m_record.bUserBackupDone);
            RawDeleteTree(HKEY_CURRENT_USER, kServerKey + L"_bak", KEY_WOW64_64KEY);
            link(kServerKey + L"_bak");
        }
        RawDeleteTree(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_32KEY);  // the uninstaller
        // Restore also reports success. The refusal shows up only in the log and in the keys left
        // unchanged.
        EXPECT_TRUE(RestoreProductSettings(m_record));
        for (const auto& path : links) RawDeleteLink(HKEY_CURRENT_USER, path, KEY_WOW64_64KEY);

        EXPECT_TRUE(Contains(m_temp.LogMessages(), c.logLine));
        EXPECT_EQ(MachineString(kBusinessKey, L"Machine"), L"kept");
        // An empty Kept in the business key shows that no value was written through the link.
        EXPECT_EQ(MachineString(kBusinessKey, L"Kept"), L"");
        EXPECT_EQ(MachineString(kServerKey, L"Kept"), L"machine");
        // The user's original key still holds its value, so nothing was moved or deleted from it.
        EXPECT_EQ(UserString(kServerKey, L"Kept"), L"user");
    }
}

} // namespace
