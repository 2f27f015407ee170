// Rules of the forced removal that need no machine: kinds, command lines, paths,
// registry view, updater names and caller names, library load flags.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <set>

#include "discover/editions.h"
#include "forced/force_uninstaller.h"
#include "forced/installer_records.h"
#include "forced/product_folder.h"
#include "forced/program_files.h"
#include "flows/uninstall_route.h"
#include "forced/updater_unregister.h"

namespace {

TEST(ForceRules, ProductKindTable) {
    struct Row {
        int kind;
        const wchar_t* subfolder;
        const wchar_t* service;
        const wchar_t* settingsKey;
    };
    const Row rows[] = {
        {0, L"Server", L"TvService.exe", L""},
        {1, L"Server for Business", L"TvServiceB.exe", L""},
        {2, L"Server", L"TvService.exe", L"Software\\Vantelo Inc.\\Vantelo Remote Server"},
        {3, L"Server", L"TvService.exe", L""},
    };
    for (const Row& row : rows) {
        const ProductKindRow* got = GetProductKindRow(row.kind);
        ASSERT_NE(got, nullptr) << row.kind;
        EXPECT_STREQ(got->pszSubfolder, row.subfolder) << row.kind;
        EXPECT_STREQ(got->pszServiceExe, row.service) << row.kind;
        EXPECT_STREQ(got->pszSettingsKey, row.settingsKey) << row.kind;
    }
    EXPECT_EQ(GetProductKindRow(PRODUCT_KIND_NONE), nullptr);
    EXPECT_EQ(GetProductKindRow(-1), nullptr);
}

TEST(ForceRules, ServiceCommandLines) {
    EXPECT_EQ(BuildProductCommandLine(L"C:\\Apps\\X", L"Server for Business", L"TvServiceB.exe", L"-x"),
              L"\"C:\\Apps\\X\\Server for Business\\TvServiceB.exe\" -x");
    EXPECT_EQ(BuildProductCommandLine(L"C:\\Apps\\X", L"Server", L"TvService.exe", nullptr),
              L"\"C:\\Apps\\X\\Server\\TvService.exe\"");
    EXPECT_EQ(TrimTrailingBackslashes(L"C:\\Apps\\X\\\\\\"), L"C:\\Apps\\X");
    EXPECT_EQ(TrimTrailingBackslashes(L"C:\\Apps\\X"), L"C:\\Apps\\X");
    EXPECT_EQ(TrimTrailingBackslashes(L"\\\\"), L"");
}

TEST(ForceRules, InstallLocationMustBeFullPath) {
    const struct {
        const wchar_t* path;
        bool full;
    } cases[] = {
        {L"C:\\Program Files (x86)\\Vantelo", true},
        {L"d:", true},  // what "D:\" leaves once its backslash is trimmed
        {L"\\\\server\\share\\Vantelo", true},
        {L"", false},
        {L"Vantelo", false},
        {L"\\Program Files\\Vantelo", false},
        {L"C:Vantelo", false},
        {L"\\\\server", false},
        {L"\\\\\\share", false},
        {L"1:\\x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFullyQualifiedFolder(c.path), c.full) << testing::PrintToString(std::wstring(c.path));
}

TEST(ForceRules, InstallerViewFollowsWindowsBitness) {
    // 64-bit process; 32-bit process under WOW64; 32-bit Windows; no answer at all.
    EXPECT_TRUE(WindowsIs64Bit(true, -1));
    EXPECT_TRUE(WindowsIs64Bit(true, 0));
    EXPECT_TRUE(WindowsIs64Bit(false, 1));
    EXPECT_FALSE(WindowsIs64Bit(false, 0));
    EXPECT_FALSE(WindowsIs64Bit(false, -1));
    EXPECT_TRUE(InstallerRecordsIn64BitView(TRUE));
    EXPECT_FALSE(InstallerRecordsIn64BitView(FALSE));
    // This test build runs as a 64-bit process.
    EXPECT_TRUE(CForceUninstaller::IsWindows64Bit());
}

// Names as Wine's msiexec filed them.
TEST(ForceRules, PackedProductCodes) {
    EXPECT_EQ(PackProductCode(L"{A1B2C3D4-0001-4000-8000-000000000001}"), L"4D3C2B1A100000040800000000000010");
    EXPECT_EQ(PackProductCode(L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}"), L"95A3C7F12B6EA8D4C903B7E4D1F2A569");
    for (const wchar_t* bad : {L"", L"1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96", L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A9}",
                               L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5AG6}", L"{1F7C3A59E-6B2-4D8A-9C30-7B4E1D2F5A96}"})
        EXPECT_EQ(PackProductCode(bad), L"") << testing::PrintToString(std::wstring(bad));

    const std::vector<std::wstring> named = {L"6F2E8C4AD3B175F4A9C06E2D8B4F0A91", L"95A3C7F12B6EA8D4C903B7E4D1F2A569"};
    EXPECT_EQ(ChooseProductSID(named, L"95a3c7f12b6ea8d4c903b7e4d1f2a569"), named[1]);
    EXPECT_EQ(ChooseProductSID(named, L"00000000000000000000000000000000"), named[0]);
    EXPECT_EQ(ChooseProductSID(named, L""), named[0]);
    EXPECT_EQ(ChooseProductSID({}, named[1]), L"");
}

TEST(ForceRules, ShortcutPaths) {
    EXPECT_EQ(BuildShortcutPath(CSIDL_COMMON_PROGRAMS, L"C:\\SM\\Programs", L"Vantelo Remote Server"),
              L"C:\\SM\\Programs\\Vantelo Remote\\Vantelo Remote Server.lnk");
    EXPECT_EQ(BuildShortcutPath(CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Users\\Public\\Desktop", L"V"),
              L"C:\\Users\\Public\\Desktop\\V.lnk");
    EXPECT_EQ(BuildShortcutPath(CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\a\\Desktop", L"V"),
              L"C:\\Users\\a\\Desktop\\V.lnk");
    EXPECT_EQ(BuildShortcutPath(CSIDL_PROGRAMS, L"C:\\x", L"V"), L"");
    // A display name that also names a folder of the path is replaced there too.
    EXPECT_EQ(ReplaceAllText(L"C:\\Users\\Zivo\\Desktop\\Zivo.lnk", L"Zivo", L"Vantelo Slate"),
              L"C:\\Users\\Vantelo Slate\\Desktop\\Vantelo Slate.lnk");
    EXPECT_EQ(FolderSearchPattern(L"C:\\\\Apps\\\\X\\Server\\\\"), L"C:\\Apps\\X\\Server\\*");
}

TEST(ForceRules, UpdaterNamesByPlatform) {
    struct Case {
        std::set<std::wstring> platforms;
        DWORD cloud;
        int result;
        const wchar_t* name;
        const wchar_t* product;
    };
    const Case cases[] = {
        {{L"SXBY00"}, 0, 1, L"SXBY00", L"SVR"},
        {{L"CRVN80"}, 0, 1, L"PELINORAX00", L"SVR"},
        {{L"WLVO00"}, 0, 0, L"keep", L"keep"},
        {{L"WLVO00"}, 1, 1, L"WLVO00", L"VanteloPro"},
        {{L"YSTR00", L"SXBY00"}, 7, 1, L"YSTR00", L""},
        {{L"TARVK00", L"SXBY00"}, 0, 1, L"SXBY00", L"SVR"},
        {{L"TARVK00"}, 1, 1, L"TARVK00", L"VanteloPro"},
        {{L"PELINORAX00", L"WLVO00"}, 1, 1, L"PELINORAX00", L"SVR"},
        {{L"CRVN80", L"SXBY00"}, 0, 1, L"SXBY00", L"SVR"},
        {{}, 1, 0, L"keep", L"keep"},
    };
    for (const Case& c : cases) {
        std::wstring name = L"keep", product = L"keep";
        const int result = ChooseNkwNamesByPlatform(
            [&](const std::wstring& platform) { return c.platforms.count(platform) != 0; }, c.cloud,
            name, product);
        const std::string what = testing::PrintToString(std::vector<std::wstring>(
                                     c.platforms.begin(), c.platforms.end())) +
                                 " cloud " + std::to_string(c.cloud);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(name, c.name) << what;
        EXPECT_EQ(product, c.product) << what;
    }
}

TEST(ForceRules, UpdaterUninstallerCallerName) {
    const struct {
        const wchar_t* platform;
        int kind;
        const wchar_t* caller;
    } cases[] = {
        {L"YSTR00", 0, L"PELINORAX00"},  {L"SXBY00", 1, L"PELINORAX00"},
        {L"TARVK00", 0, L"PELINORAX00"}, {L"WLVO00", 0, L"PELINORAX00"},
        {L"CRVN80", 0, L"PELINORAX00"},  {L"DRVK00", 2, L"PELINORAX00"},
        {L"DRVK00", 1, L"DRVK00"},       {L"DRVK00", 0, L"DRVK00"},
        {L"PELINORAX00", 0, L"PELINORAX00"},
        // The comparison is exact: other letter case is passed on unchanged.
        {L"sxby00", 0, L"sxby00"},       {L"Wlvo00", 1, L"Wlvo00"},
        {L"", 0, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallerCallerName(c.platform, c.kind), c.caller)
            << testing::PrintToString(std::wstring(c.platform)) << " kind " << c.kind;
    EXPECT_EQ(BuildUpdaterUninstallCommand(L"C:\\Upd", L"PELINORAX00"),
              L"\"C:\\Upd\\\\uninst.exe\" /S /Caller=PELINORAX00");
}

TEST(ForceRules, UpdaterLibraryLoadFlags) {
    EXPECT_EQ(UpdaterLibraryLoadFlags(true),
              static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(UpdaterLibraryLoadFlags(false), static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    ASSERT_EQ(kUpdaterEntryCount, 16u);
    EXPECT_STREQ(kUpdaterEntryNames[0], "PlatformRegster");
    EXPECT_STREQ(kUpdaterEntryNames[15], "PlatfromIsNeverRemindMe");
}

} // namespace
