/*
 * Checks the setup.ini reading. CProductInfoIni reads the [VETRAGO] identity keys and reports
 * which of them are missing or whether the file cannot be read. CProductInfoReg, through a
 * subclass that reports no installed products, reads the compatible-product sections, the registry
 * path list and DCodeHash. The fixture writes numbered ini files into a private folder and reads
 * the check log back from CPrivateTemp. Counting, trimming, case and numbered-section rules are
 * shown with small worked files, and MissingIdentityKeys and NumberedNamesBelow are called
 * directly.
 */
#include <gtest/gtest.h>

#include "checker_test_env.h"
#include "discover/product_info.h"

namespace {

using checker_test::CPrivateTemp;
using checker_test::FixturePath;

// A CProductInfoReg that reads only setup.ini; the registry stays out of these tests.
class CPackageListsOnly : public CProductInfoReg {
public:
    using CProductInfoReg::CProductInfoReg;
    // Reporting no products is why Load gives 0 for the good shipped file in ShippedFileLoads.
    int ReadInstalledProducts() override { return 0; }
};

// setup.ini files written for one test into a private folder.
class PackageIniTest : public testing::Test {
protected:
    std::wstring Write(const std::string& text) {
        // The pre-increment names the files setup1.ini, setup2.ini and so on, so files written
        // within one test never overwrite each other.
        const std::wstring path = m_dir.Path() + L"\\setup" + std::to_wstring(++m_count) + L".ini";
        EXPECT_TRUE(checker_test::WriteTextFile(path, text));
        return path;
    }
    CPrivateTemp m_temp;
    zivo_test::CTempDir m_dir;
    int m_count = 0;
};

// The four identity keys that Load needs; the next test drops each of them in turn.
const std::string kIdentity =
    "[VETRAGO]\r\nPRODUCTID={7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}\r\n"
    "UPGRADEID={6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}\r\nNKWNAME=PELINORAX00\r\nNKWPRODUCT=SVR\r\n";

TEST_F(PackageIniTest, ShippedFileLoads) {
    CProductInfoIni package(FixturePath(L"setup.ini"));
    ASSERT_EQ(package.Load(), 1);
    EXPECT_EQ(package.m_strProductCode, L"{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}");
    EXPECT_EQ(package.m_strUpgradeCode, L"{6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}");
    EXPECT_EQ(package.m_strUpdaterPlatform, L"PELINORAX00");
    EXPECT_EQ(package.m_strUpdaterProduct, L"SVR");

    CPackageListsOnly lists(FixturePath(L"setup.ini"));
    // It is 0 only because of the override; the lists are still filled.
    EXPECT_EQ(lists.Load(), 0);
    ASSERT_EQ(lists.m_vecCompatibles.size(), 4u);
    const struct {
        const wchar_t* productId;
        const wchar_t* upgradeId;
        const wchar_t* platform;
        const wchar_t* regBackTo;
        int forceSteMode;
    } expected[] = {
        {.productId = L"{C81D4F26-7B3A-4D05-8E6C-1F9A2B7D3E48}", .upgradeId = L"{6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}",
         .platform = L"PELINORAX00", .regBackTo = L"", .forceSteMode = 0},
        {.productId = L"{E4B92C17-3D8F-4A61-B07E-5C2D9F1A6B83}", .upgradeId = L"{F0A6D2B9-4E1C-4B73-9D85-3C7E1F8A2B46}",
         .platform = L"DRVK00", .regBackTo = L"Vantelo Remote Server for Business", .forceSteMode = 1},
        {.productId = L"{0D8B4F2E-A7C3-4E69-B1D5-F6A9C3E7B208}", .upgradeId = L"{C4E7A1D9-3F8B-4C56-A2E0-9D5B7F1C6A83}",
         .platform = L"DRVK00", .regBackTo = L"", .forceSteMode = 1},
        {.productId = L"{8B2F6C9D-E1A4-4D37-9C6B-2A0E8F5D1B74}", .upgradeId = L"{f0a6d2b9-4e1c-4b73-9d85-3c7e1f8a2b46}",
         .platform = L"DRVK00", .regBackTo = L"", .forceSteMode = 1},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CompatibleProduct& entry = *lists.m_vecCompatibles[i];
        EXPECT_EQ(entry.strProductId, expected[i].productId);
        EXPECT_EQ(entry.strUpgradeId, expected[i].upgradeId);
        EXPECT_EQ(entry.strUpdaterPlatform, expected[i].platform);
        EXPECT_EQ(entry.strRegBackTo, expected[i].regBackTo);
        EXPECT_EQ(entry.nForceSteMode, expected[i].forceSteMode);
    }
    ASSERT_EQ(lists.m_vecRegPaths.size(), 2u);
    EXPECT_EQ(lists.m_vecRegPaths[0].strRegName, L"Vantelo Remote Server");
    EXPECT_EQ(lists.m_vecRegPaths[0].bMain, 1);
    EXPECT_EQ(lists.m_vecRegPaths[1].strRegName, L"Vantelo Remote Server for Business");
    EXPECT_EQ(lists.m_vecRegPaths[1].bMain, 0);
    // The shipped file has no DCodeHash, so the field stays empty.
    EXPECT_EQ(lists.m_strDCodeHash, L"");
    // Nothing is logged for a good file.
    EXPECT_TRUE(m_temp.LogMessages().empty());
    // The installer log lies beside the check log unless option L says otherwise.
    EXPECT_EQ(lists.m_strMsiLogPath, m_temp.LogPath() + L".txt");
}

// Each failed load says which file and why: the keys it lacks, or that it cannot
// be read at all (the run's result then says so too).
TEST_F(PackageIniTest, MissingIdentityValueFailsTheLoadNamingTheFileAndTheCause) {
    struct Case {
        const char* commented;  // the key made a comment; nullptr: a blank PRODUCTID
        const wchar_t* lacks;
    };
    const Case cases[] = {
        {"PRODUCTID", L"PRODUCTID"}, {"UPGRADEID", L"UPGRADEID"}, {"NKWNAME", L"NKWNAME"},
        {"NKWPRODUCT", L"NKWPRODUCT"}, {nullptr, L"PRODUCTID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.lacks)));
        DeleteFileW(m_temp.LogPath().c_str());
        std::string text = kIdentity;
        if (c.commented != nullptr)
            text.insert(text.find(c.commented), ";");  // a comment line does not count
        else
            text = "[VETRAGO]\r\nPRODUCTID=  \r\nUPGRADEID=u\r\nNKWNAME=n\r\nNKWPRODUCT=p\r\n";
        const std::wstring path = Write(text);
        CProductInfoIni package(path);
        EXPECT_EQ(package.Load(), 0);
        // A file that is there but lacks keys is not reported as unreadable.
        EXPECT_FALSE(package.IniUnreadable());
        EXPECT_EQ(m_temp.LogMessages(), (std::vector<std::wstring>{
                                            L"Read ini failed",
                                            L"setup.ini lacks " + std::wstring(c.lacks) + L" in [VETRAGO]:" + path}));
    }
    DeleteFileW(m_temp.LogPath().c_str());
    CProductInfoIni missingFile(m_dir.Path() + L"\\none.ini");
    EXPECT_EQ(missingFile.Load(), 0);
    // Only a file that cannot be read sets IniUnreadable.
    EXPECT_TRUE(missingFile.IniUnreadable());
    EXPECT_EQ(m_temp.LogMessages(),
              (std::vector<std::wstring>{L"Read ini failed",
                                         L"setup.ini is missing or cannot be read:" + m_dir.Path() + L"\\none.ini"}));
    // Empty arguments are named in argument order and joined by ", ". Here the first and third are
    // empty.
    EXPECT_EQ(MissingIdentityKeys(L"", L"u", L"", L"p"), L"PRODUCTID, NKWNAME");
    EXPECT_EQ(MissingIdentityKeys(L"a", L"u", L"n", L"p"), L"");
}

// The section and key names are lower case, so names match without regard to case. The trailing
// spaces are trimmed, and the 300 'P's are cut to 255.
TEST_F(PackageIniTest, LongValueIsCutTo255Characters) {
    const std::string longId(300, 'P');
    CProductInfoIni package(Write("[vetrago]\r\nproductid = " + longId +
                                  "  \r\nUPGRADEID=u\r\nNKWNAME=n\r\nNKWPRODUCT=p\r\n"));
    ASSERT_EQ(package.Load(), 1);
    EXPECT_EQ(package.m_strProductCode, std::wstring(255, L'P'));
}

struct RegPathCase {
    const char* value;
    bool listed;
    const wchar_t* name;
    int isMain;
};

TEST_F(PackageIniTest, RegistryPathValues) {
    // A value is split on commas with empty pieces dropped. The first piece is the name, and bMain
    // is 1 only when the second piece is exactly "1". A value with no pieces is not listed.
    const RegPathCase cases[] = {
        {.value = "Vantelo Remote Server,1", .listed = true, .name = L"Vantelo Remote Server", .isMain = 1},
        // No comma.
        {.value = "Vantelo Remote Server", .listed = true, .name = L"Vantelo Remote Server", .isMain = 0},
        // " 1" is not "1".
        {.value = "Vantelo Remote Server, 1", .listed = true, .name = L"Vantelo Remote Server", .isMain = 0},
        {.value = "Vantelo Remote Server,0", .listed = true, .name = L"Vantelo Remote Server", .isMain = 0},
        {.value = "Vantelo Remote Server,1,extra", .listed = true, .name = L"Vantelo Remote Server", .isMain = 1},
        // Empty pieces skipped.
        {.value = ",,Vantelo Remote Server,,1", .listed = true, .name = L"Vantelo Remote Server", .isMain = 1},
        {.value = "Vantelo Remote Server,10", .listed = true, .name = L"Vantelo Remote Server", .isMain = 0},
        {.value = "", .listed = false, .name = L"", .isMain = 0},
        {.value = ",,,", .listed = false, .name = L"", .isMain = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CPackageListsOnly lists(Write(kIdentity + "[VETRAGOREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=" +
                                      c.value + "\r\nREGKEYPATH_1=Second,1\r\n"));
        lists.ReadPackageLists();
        ASSERT_EQ(lists.m_vecRegPaths.size(), c.listed ? 2u : 1u);
        if (c.listed) {
            EXPECT_EQ(lists.m_vecRegPaths[0].strRegName, c.name);
            EXPECT_EQ(lists.m_vecRegPaths[0].bMain, c.isMain);
        }
        EXPECT_EQ(lists.m_vecRegPaths.back().strRegName, L"Second");
    }
}

struct CountCase {
    const char* compatibleNum;  // null: no such key
    const char* regKeyPathNum;
    size_t compatibles;
    size_t regPaths;
};

// The counts decide how many entries are read. Zero, negative or missing counts read none, even
// though COMPATIBLE_0 and both paths are in the file. Larger counts read only the sections and
// keys that exist.
TEST_F(PackageIniTest, CountsDecideHowManyEntriesAreRead) {
    const CountCase cases[] = {
        // COMPATIBLE_0 and two paths are there all the same.
        {.compatibleNum = "0", .regKeyPathNum = "0", .compatibles = 0, .regPaths = 0},
        {.compatibleNum = "-2", .regKeyPathNum = "-1", .compatibles = 0, .regPaths = 0},
        {.compatibleNum = nullptr, .regKeyPathNum = nullptr, .compatibles = 0, .regPaths = 0},
        // More compatible entries than sections: only the sections there are read
        // (a missing one could only give an empty entry that matches nothing).
        {.compatibleNum = "3", .regKeyPathNum = "2", .compatibles = 1, .regPaths = 2},
        // Missing path keys are skipped.
        {.compatibleNum = "1", .regKeyPathNum = "5", .compatibles = 1, .regPaths = 2},
        // A huge count costs nothing.
        {.compatibleNum = "2147483647", .regKeyPathNum = "2147483647", .compatibles = 1, .regPaths = 2},
    };
    for (const auto& c : cases) {
        std::string text = "[VETRAGO]\r\n";
        if (c.compatibleNum) text += std::string("COMPATIBLE_NUM=") + c.compatibleNum + "\r\n";
        text += "[VETRAGOREG]\r\nREGKEYPATH_0=P0,1\r\nREGKEYPATH_1=P1\r\n";
        if (c.regKeyPathNum) text += std::string("REGKEYPATH_NUM=") + c.regKeyPathNum + "\r\n";
        // FORCESTEMODE=1 shows that a compatible entry's numbers are read as well as its strings.
        text += "[COMPATIBLE_0]\r\nPRODUCTID={A}\r\nUPGRADEID={B}\r\nNKWNAME=X\r\nFORCESTEMODE=1\r\n";
        SCOPED_TRACE(text);
        CPackageListsOnly lists(Write(text));
        lists.ReadPackageLists();
        EXPECT_EQ(lists.m_vecCompatibles.size(), c.compatibles);
        EXPECT_EQ(lists.m_vecRegPaths.size(), c.regPaths);
        if (c.compatibles == 1) {
            EXPECT_EQ(lists.m_vecCompatibles[0]->strProductId, L"{A}");
            EXPECT_EQ(lists.m_vecCompatibles[0]->nForceSteMode, 1);
        }
        if (c.regPaths == 2) {
            EXPECT_EQ(lists.m_vecRegPaths[0].strRegName, L"P0");
            EXPECT_EQ(lists.m_vecRegPaths[1].strRegName, L"P1");
        }
    }
}

TEST(PackageIni, NumberedNamesBelowTheCount) {
    // Sections are matched by prefix, shown here without regard to case through "compatible_0".
    // The rest must be plain digits with no leading zero, and the number must fit an int and stay
    // below the count. Duplicates are kept once.
    const std::vector<std::wstring> names = {L"VETRAGO", L"COMPATIBLE_2", L"compatible_0", L"COMPATIBLE_01",
                                             L"COMPATIBLE_", L"COMPATIBLE_1x", L"COMPATIBLE_7", L"COMPATIBLE_-1",
                                             L"COMPATIBLE_9999999999", L"COMPATIBLE_2", L"XCOMPATIBLE_3"};
    const struct {
        int count;
        std::vector<int> numbers;
    } cases[] = {
        {.count = 0, .numbers = {}},
        {.count = -5, .numbers = {}},
        {.count = 3, .numbers = {0, 2}},  // in number order, each once; "01" is not 1
        {.count = 8, .numbers = {0, 2, 7}},
        {.count = 2147483647, .numbers = {0, 2, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberedNamesBelow(names, L"COMPATIBLE_", c.count), c.numbers) << c.count;
}

TEST_F(PackageIniTest, DeploymentCodeHashIsRead) {
    // The value is kept exactly as written, '+' and '=' included.
    CPackageListsOnly lists(Write(kIdentity + "[REGISTRY]\r\nServerName=@SO:x\r\nDCodeHash=U2FsdGVkX1+abc=\r\n"));
    lists.ReadPackageLists();
    EXPECT_EQ(lists.m_strDCodeHash, L"U2FsdGVkX1+abc=");
}

} // namespace
