/*
 * Checks how installed products are found in the registry, as the setup.ini paths direct, and what
 * each product record and log line ends up holding. Each test gets a fresh fixture with a registry
 * sandbox seeded with the product codes, a private temp area whose check log is read back, and a
 * folder for ini files written during the test. Discover builds a CProductInfoReg over an ini path
 * and calls Load. It keeps Load's result in m_loaded, so a test can check both the result and the
 * record vector. The table-driven tests clear the sandbox before each case so entries from one
 * case never reach the next. The helpers FindUninstallEntry, UninstallEntryExists,
 * GetProductKeyPath, HasServerModeValue and ReadCloudEnable are also called directly on hand-built
 * records.
 */
#include <gtest/gtest.h>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "product_codes.h"
#include "discover/product_discovery.h"
#include "discover/product_info.h"

namespace {

using namespace checker_test;

// A code that matches no shipped or compatible product. It is also handed to the sandbox below,
// with the product codes, for the uninstall-entry tests.
const wchar_t kTestCode[] = L"{0A0B0C0D-1111-2222-3333-444455556666}";

class DiscoveryTest : public testing::Test {
protected:
    // Discovery over the shipped setup.ini, or over the given one.
    std::unique_ptr<CProductInfoReg> Discover(const std::wstring& iniPath = FixturePath(L"setup.ini")) {
        // The object is returned whatever Load gives, so a test can still read its record vector
        // and the log after a load that found nothing.
        auto current = std::make_unique<CProductInfoReg>(iniPath);
        m_loaded = current->Load();
        return current;
    }
    std::wstring WriteIni(const std::string& text) {
        // Every call writes the same file name, so a later call overwrites the earlier file.
        // LegacySearchOnlyForTheMainPath works only because each Discover reads the file before
        // the next write.
        const std::wstring path = m_dir.Path() + L"\\setup.ini";
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. A failed write is recorded and the path is still returned.
        EXPECT_TRUE(WriteTextFile(path, text));
        return path;
    }

    CRegSandbox m_sandbox =
        MakeProductSandbox({kPackageCode, kBusinessCode, kConsumerCode, kOld140Code, kOld120Code, kTestCode});
    CPrivateTemp m_temp;
    zivo_test::CTempDir m_dir;
    // -1 means Load has not been called yet in this test.
    int m_loaded = -1;
};

// With an empty sandbox each registry path fails in list order, and the old-install search runs
// between them. It runs only after the main path, so "No old ver exist" appears once and before
// the Business lines.
TEST_F(DiscoveryTest, NothingInstalled) {
    auto current = Discover();
    EXPECT_EQ(m_loaded, 0);
    EXPECT_TRUE(current->m_vecCurrentInstallProduct.empty());
    const std::vector<std::wstring> expected = {
        L"SetKey keyPath:Vantelo Remote Server fail",
        L"Init RegPath:Vantelo Remote Server has error, because have no Productcode or Upgrade code",
        L"No old ver exist",
        L"SetKey keyPath:Vantelo Remote Server for Business fail",
        L"Init RegPath:Vantelo Remote Server for Business has error, because have no Productcode or "
        L"Upgrade code",
    };
    // The whole log is compared, so any extra or reordered line fails the test.
    EXPECT_EQ(m_temp.LogMessages(), expected);
}

// The Server product has a Windows Installer entry under its plain code, and the Business product
// has an InstallShield entry under the InstallShield_ prefix. This covers both uninstall styles in
// one load.
TEST_F(DiscoveryTest, ProductKeysInListOrder) {
    WriteProductKey(kServerKey, kPackageCode, kPackageUpgrade, L"3.4.6.1", L"PELINORAX00", L"SVR");
    WriteUninstallEntry(kPackageCode, L"MsiExec.exe /X{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}");
    WriteProductKey(kBusinessKey, kBusinessCode, kBusinessUpgrade, L"", L"DRVK00");
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kBusinessCode), L"C:\\old\\setup.exe -uninst");
    // The 64-bit branch is not where the 32-bit programs look.
    const wchar_t other[] = L"{99999999-9999-9999-9999-999999999999}";
    // This differs from the value in the 32-bit view. The strProductId check below therefore shows
    // that discovery reads only the 32-bit view.
    RawSetValue(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_64KEY, L"PRODUCTID", REG_SZ, other, sizeof(other));

    auto current = Discover();
    // Load gives 1 here, where products were found, against 0 in NothingInstalled.
    EXPECT_EQ(m_loaded, 1);
    ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), 2u);
    // Records follow the order of the REGKEYPATH list in the shipped setup.ini, where Server is
    // path 0 and Business path 1.
    const ProductRecord& server = *current->m_vecCurrentInstallProduct[0];
    EXPECT_EQ(server.strRegName, L"Vantelo Remote Server");
    EXPECT_EQ(server.strProductId, kPackageCode);
    EXPECT_EQ(server.strProductCode, kPackageCode);
    EXPECT_EQ(server.strUpgradeCode, kPackageUpgrade);
    EXPECT_EQ(server.strUpdaterPlatform, L"PELINORAX00");
    EXPECT_EQ(server.strUpdaterProduct, L"SVR");
    EXPECT_EQ(server.strVersion, L"3.4.6.1");
    // The entry was found under the bare code, so the record is marked for the Windows Installer.
    EXPECT_EQ(server.m_bUseMsiInstaller, 1);
    EXPECT_EQ(server.strUninstallKey, kUninstallKey + L"\\" + kPackageCode);
    EXPECT_EQ(server.strUninstallString, L"MsiExec.exe /X{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}");
    // The installer log path is the check log's path with ".txt" appended.
    EXPECT_EQ(server.strMsiLogPath, m_temp.LogPath() + L".txt");
    EXPECT_EQ(server.m_nUpdateStat, 1);
    EXPECT_EQ(server.pCompatible, nullptr);
    EXPECT_EQ(server.bConsumerUpgrade, 0);

    const ProductRecord& business = *current->m_vecCurrentInstallProduct[1];
    EXPECT_EQ(business.strRegName, L"Vantelo Remote Server for Business");
    EXPECT_EQ(business.strProductCode, kBusinessCode);
    // WriteProductKey was given no updater product for Business, so the field stays empty instead
    // of taking the package's value.
    EXPECT_EQ(business.strUpdaterProduct, L"");
    EXPECT_EQ(business.strVersion, L"");
    // The entry was found under InstallShield_, so the Windows Installer flag stays 0.
    EXPECT_EQ(business.m_bUseMsiInstaller, 0);
    EXPECT_EQ(business.strUninstallString, L"C:\\old\\setup.exe -uninst");

    const auto messages = m_temp.LogMessages();
    // The Server record is logged by its ProductID and the Business record by its UpgradeID.
    EXPECT_TRUE(Contains(messages, L"Last installed ProductID:" + std::wstring(kPackageCode) +
                                       L" in path:Vantelo Remote Server"));
    EXPECT_TRUE(Contains(messages, L"Last installed UpgradeID:" + std::wstring(kBusinessUpgrade) +
                                       L" in path:Vantelo Remote Server for Business"));
    EXPECT_TRUE(Contains(messages, L"READ InstallShield UninstallString:C:\\old\\setup.exe -uninst"));
}

// The product is still listed when only an upgrade code is present.
TEST_F(DiscoveryTest, UpgradeCodeAloneListsTheProduct) {
    WriteProductKey(kBusinessKey, L"", kBusinessUpgrade, L"1.0");
    // With no ProductCode there is no entry to look for, not even the Uninstall key itself.
    auto current = Discover();
    ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), 1u);
    const ProductRecord& record = *current->m_vecCurrentInstallProduct[0];
    EXPECT_EQ(record.strUpgradeCode, kBusinessUpgrade);
    // With no code there is no uninstall key to build, so both uninstall fields stay empty.
    EXPECT_EQ(record.strUninstallKey, L"");
    EXPECT_EQ(record.strUninstallString, L"");
}

// One FindUninstallEntry case. result, useMsi and command are the expected outputs.
// installShieldKey tells which key name the record should hold. A null command means no key is
// expected at all.
struct EntryCase {
    const char* what;
    const wchar_t* installShieldCommand;  // null: no InstallShield entry
    const wchar_t* msiCommand;            // null: no Windows Installer entry
    int result;
    int useMsi;
    bool installShieldKey;
    const wchar_t* command;
};

TEST_F(DiscoveryTest, UninstallEntryRules) {
    // The InstallShield entry is looked up first and decides alone. An empty command there makes
    // the lookup fail without falling back to the Windows Installer entry. An empty Windows
    // Installer command still counts as found.
    const EntryCase cases[] = {
        {.what = "InstallShield entry",
         .installShieldCommand = L"C:\\is\\setup.exe", .msiCommand = L"MsiExec.exe /X{x}",
         .result = 1, .useMsi = 0, .installShieldKey = true, .command = L"C:\\is\\setup.exe"},
        {.what = "InstallShield entry without command hides the other",
         .installShieldCommand = L"", .msiCommand = L"MsiExec.exe /X{x}",
         .result = 0, .useMsi = 0, .installShieldKey = true, .command = L""},
        {.what = "Windows Installer entry",
         .installShieldCommand = nullptr, .msiCommand = L"MsiExec.exe /X{x}",
         .result = 1, .useMsi = 1, .installShieldKey = false, .command = L"MsiExec.exe /X{x}"},
        {.what = "Windows Installer entry without command still counts",
         .installShieldCommand = nullptr, .msiCommand = L"",
         .result = 1, .useMsi = 1, .installShieldKey = false, .command = L""},
        {.what = "no entry",
         .installShieldCommand = nullptr, .msiCommand = nullptr,
         .result = 0, .useMsi = 0, .installShieldKey = false, .command = nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the sandbox drops both entries of the previous case before this case writes its
        // own.
        m_sandbox.Clear();
        if (c.installShieldCommand) WriteUninstallEntry(L"InstallShield_" + std::wstring(kTestCode), c.installShieldCommand);
        if (c.msiCommand) WriteUninstallEntry(kTestCode, c.msiCommand);
        ProductRecord record;
        record.strProductId = kTestCode;
        EXPECT_EQ(FindUninstallEntry(record), c.result);
        EXPECT_EQ(record.m_bUseMsiInstaller, c.useMsi);
        EXPECT_EQ(record.strUninstallString, c.command ? c.command : L"");
        // A null command means no key is expected. Otherwise the key is the InstallShield_ or the
        // bare-code key under the Uninstall root, as the case says.
        const std::wstring key = !c.command ? L""
                                 : c.installShieldKey ? kUninstallKey + L"\\InstallShield_" + kTestCode
                                                      : kUninstallKey + L"\\" + kTestCode;
        if (c.command) {
            EXPECT_EQ(record.strUninstallKey, key);
        }
        // Existence follows the stored key, not Find's result. In the "without command" case Find
        // gives 0, yet the key is kept and exists, so this check gives 1.
        EXPECT_EQ(UninstallEntryExists(record), c.command ? 1 : 0);
    }
    // The entry check follows the key, not the record.
    m_sandbox.Clear();
    WriteUninstallEntry(kTestCode, L"x");
    ProductRecord record;
    record.strProductId = kTestCode;
    // The key is stored on the record once, and later checks reuse it.
    ASSERT_EQ(FindUninstallEntry(record), 1);
    EXPECT_EQ(UninstallEntryExists(record), 1);
    m_sandbox.Clear();
    // The same record now gives 0 because the key itself is gone from the sandbox. The check logs
    // the key path with exist:0.
    EXPECT_EQ(UninstallEntryExists(record), 0);
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"Check uninstall path:" + kUninstallKey + L"\\" +
                                                   kTestCode + L" exist:0"));
}

// One legacy-edition case. It lists the registry state to create and the record expected from it.
// A cloudEnable of -1 means the value is not written.
struct LegacyCase {
    const char* what;
    std::vector<const wchar_t*> entries;    // InstallShield_ entries present
    int cloudEnable;                        // -1: no CloudEnable value
    std::vector<const wchar_t*> platforms;  // updater platform keys present
    // The record found:
    const wchar_t* productId;
    const wchar_t* productCode;
    const wchar_t* upgradeCode;
    const wchar_t* platform;
    const wchar_t* product;
    int expectedCloud;
    int consumerUpgrade;
    std::vector<const wchar_t*> lines;  // expected among the log lines
};

// Only the main product key exists, and it holds no codes, so the product has to be found through
// InstallShield_ uninstall entries, CloudEnable and the updater platform keys.
TEST_F(DiscoveryTest, LegacyInstallShieldEditions) {
    const wchar_t* pro = L"{5C9A2E83-1B7D-4E46-A3F8-0D2C6B9E7A14}";
    const wchar_t* corvane = L"{3B8F1D62-C4A7-4E95-B2D6-E0A5C9F4B781}";
    const wchar_t* drovik = L"{9E1C5F74-B8D2-4A37-A6E9-2C7B0D4F8A13}";
    const wchar_t* saxby = L"{B5C2E9A6-7D4F-4E18-9B3C-1A8D6F2E4C07}";
    // Precedence shown by the cases: the consumer entry is tried before the old 140 and 120 ones.
    // With old 140, SXBY00 wins over CRVN80. The Pro rows need a non-zero CloudEnable, so
    // CloudEnable 0 with WLVO00 falls back to the consumer code with consumerUpgrade 1. For old
    // 120, CloudEnable 1 still leaves nCloudEnable at 0.
    const LegacyCase cases[] = {
        {.what = "old 140",
         .entries = {kOld140Code}, .cloudEnable = -1, .platforms = {},
         .productId = kOld140Code, .productCode = kOld140Code, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"Read old ver 140"}},
        {.what = "old 140 known as consumer edition",
         .entries = {kOld140Code}, .cloudEnable = -1, .platforms = {L"CRVN80"},
         .productId = kOld140Code, .productCode = kConsumerCode, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"Read old ver 140"}},
        {.what = "Saxby comes before the consumer edition",
         .entries = {kOld140Code}, .cloudEnable = -1, .platforms = {L"CRVN80", L"SXBY00"},
         .productId = kOld140Code, .productCode = saxby, .upgradeCode = L"{2A9D7C4E-F1B6-4D83-A5E2-8C0F3B7D9A64}",
         .platform = L"SXBY00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"read Saxby version"}},
        {.what = "old 120",
         .entries = {kOld120Code}, .cloudEnable = 1, .platforms = {L"WLVO00"},
         .productId = kOld120Code, .productCode = kOld120Code, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"Read old ver 120"}},
        {.what = "cloud consumer known as Pro",
         .entries = {kConsumerCode}, .cloudEnable = 1, .platforms = {L"WLVO00"},
         .productId = kConsumerCode, .productCode = pro, .upgradeCode = L"{A2E7C915-6F3B-4D28-8C5A-9B1E4D7F0C36}",
         .platform = L"WLVO00", .product = L"VanteloPro", .expectedCloud = 1, .consumerUpgrade = 0,
         .lines = {L"Read old Consumer ver", L"Get CloudEnable val:1", L"read Pro old version"}},
        {.what = "Pro rows need the cloud",
         .entries = {kConsumerCode}, .cloudEnable = 0, .platforms = {L"WLVO00", L"YSTR00", L"TARVK00"},
         .productId = kConsumerCode, .productCode = kConsumerCode, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"Get CloudEnable val:0"}},
        {.what = "cloud consumer known as Corvane",
         .entries = {kConsumerCode}, .cloudEnable = 1, .platforms = {L"YSTR00", L"TARVK00"},
         .productId = kConsumerCode, .productCode = corvane, .upgradeCode = L"{D7A4B3E8-2C9F-4B61-9E07-4F8C1A6D2E95}",
         .platform = L"YSTR00", .product = L"", .expectedCloud = 1, .consumerUpgrade = 0,
         .lines = {L"read Pro old version( Corvane )"}},
        {.what = "cloud consumer known as Drovik",
         .entries = {kConsumerCode}, .cloudEnable = 2, .platforms = {L"TARVK00", L"SXBY00"},
         .productId = kConsumerCode, .productCode = drovik, .upgradeCode = L"{4F6D8A21-E3C7-4B95-8D1A-6E9F2B5C0D78}",
         .platform = L"TARVK00", .product = L"VanteloPro", .expectedCloud = 2, .consumerUpgrade = 0,
         .lines = {L"read Pro old version( Drovik )"}},
        {.what = "cloud consumer without platform keys",
         .entries = {kConsumerCode}, .cloudEnable = 1, .platforms = {},
         .productId = kConsumerCode, .productCode = kConsumerCode, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 1, .consumerUpgrade = 0,
         .lines = {L"Read old Consumer ver"}},
        {.what = "consumer entry is tried first",
         .entries = {kOld120Code, kOld140Code, kConsumerCode}, .cloudEnable = -1, .platforms = {},
         .productId = kConsumerCode, .productCode = kConsumerCode, .upgradeCode = kPackageUpgrade,
         .platform = L"PELINORAX00", .product = L"SVR", .expectedCloud = 0, .consumerUpgrade = 1,
         .lines = {L"Read old Consumer ver"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        // The log is deleted so lines from earlier cases cannot satisfy this case's checks.
        DeleteFileW(m_temp.LogPath().c_str());
        // The main product key is there but holds no codes.
        CreateKey(kServerKey);
        // The value is written as a DWORD, the type ReadCloudEnable reads in
        // ServerModeValueAndCloudEnable.
        if (c.cloudEnable >= 0) SetDword(kServerKey, L"CloudEnable", static_cast<DWORD>(c.cloudEnable));
        for (const wchar_t* code : c.entries)
            WriteUninstallEntry(L"InstallShield_" + std::wstring(code), L"C:\\old\\uninst.exe");
        for (const wchar_t* platform : c.platforms) CreateKey(kPlatformsKey + L"\\" + platform);

        auto current = Discover();
        ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), 1u);
        const ProductRecord& record = *current->m_vecCurrentInstallProduct[0];
        EXPECT_EQ(record.strRegName, L"Vantelo Remote Server");
        EXPECT_EQ(record.strProductId, c.productId);
        EXPECT_EQ(record.strProductCode, c.productCode);
        EXPECT_EQ(record.strUpgradeCode, c.upgradeCode);
        EXPECT_EQ(record.strUpdaterPlatform, c.platform);
        EXPECT_EQ(record.strUpdaterProduct, c.product);
        EXPECT_EQ(record.nCloudEnable, c.expectedCloud);
        EXPECT_EQ(record.bConsumerUpgrade, c.consumerUpgrade);
        // The uninstall entry found stays the one of the code found.
        EXPECT_EQ(record.strUninstallKey, kUninstallKey + L"\\InstallShield_" + c.productId);
        EXPECT_EQ(record.m_bUseMsiInstaller, 0);
        EXPECT_EQ(record.strMsiLogPath, m_temp.LogPath() + L".txt");
        const auto messages = m_temp.LogMessages();
        EXPECT_TRUE(Contains(messages, L"No past ID in HKLM path:Vantelo Remote Server"));
        for (const wchar_t* line : c.lines)
            EXPECT_TRUE(Contains(messages, line)) << testing::PrintToString(std::wstring(line));
    }
}

TEST_F(DiscoveryTest, LegacySearchOnlyForTheMainPath) {
    WriteUninstallEntry(L"InstallShield_" + std::wstring(kOld140Code), L"C:\\old\\uninst.exe");
    WriteProductKey(kServerKey, kBusinessCode, kBusinessUpgrade, L"2.0");
    // The identity values are placeholders. They only need to be non-empty for Load to go on to
    // the path list.
    const std::string identity =
        "[VETRAGO]\r\nPRODUCTID=p\r\nUPGRADEID=u\r\nNKWNAME=n\r\nNKWPRODUCT=s\r\n";
    // Paths [main without codes, another with codes]: the old install stands first.
    auto current = Discover(WriteIni(identity +
        "[VETRAGOREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=Missing Edition,1\r\n"
        "REGKEYPATH_1=Vantelo Remote Server\r\n"));
    ASSERT_EQ(current->m_vecCurrentInstallProduct.size(), 2u);
    EXPECT_EQ(current->m_vecCurrentInstallProduct[0]->strProductId, kOld140Code);
    // The legacy record takes the Server name, not the name of the main path it was found through.
    EXPECT_EQ(current->m_vecCurrentInstallProduct[0]->strRegName, L"Vantelo Remote Server");
    EXPECT_EQ(current->m_vecCurrentInstallProduct[1]->strProductId, kBusinessCode);

    // A path that is not main never starts the search.
    current = Discover(WriteIni(identity +
        "[VETRAGOREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Missing Edition,0\r\n"));
    EXPECT_TRUE(current->m_vecCurrentInstallProduct.empty());
    // Without VETRAGOREG nothing is looked at.
    DeleteFileW(m_temp.LogPath().c_str());
    // The log was deleted first, so an empty log shows that no path or legacy search was logged.
    current = Discover(WriteIni(identity));
    EXPECT_TRUE(current->m_vecCurrentInstallProduct.empty());
    // With no [VETRAGOREG] section, no registry path is logged.
    EXPECT_TRUE(m_temp.LogMessages().empty());
}

// The value helpers all go through the key path built from strRegName. A missing key or value
// reads as 0.
TEST_F(DiscoveryTest, ServerModeValueAndCloudEnable) {
    ProductRecord record;
    record.strRegName = L"Vantelo Remote Server";
    EXPECT_EQ(GetProductKeyPath(record), kServerKey);
    EXPECT_EQ(HasServerModeValue(record), 0);  // no key
    EXPECT_EQ(ReadCloudEnable(record), 0);
    CreateKey(kServerKey);
    EXPECT_EQ(HasServerModeValue(record), 0);
    EXPECT_EQ(ReadCloudEnable(record), 0);
    // A string value is enough, since only the value's presence is checked.
    SetString(kServerKey, L"TvServerMode", L"any type will do");
    EXPECT_EQ(HasServerModeValue(record), 1);
    SetDword(kServerKey, L"CloudEnable", 3);
    EXPECT_EQ(ReadCloudEnable(record), 3);
    // No name, no key: the hive's root is never taken for a product key.
    record.strRegName.clear();
    EXPECT_EQ(GetProductKeyPath(record), L"");
    EXPECT_EQ(HasServerModeValue(record), 0);
    EXPECT_EQ(ReadCloudEnable(record), 0);
}

} // namespace
