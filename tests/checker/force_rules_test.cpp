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
#include "forced/program_tree.h"
#include "flows/uninstall_route.h"
#include "forced/updater_unregister.h"
#include "text.h"

namespace {

// Kinds 0 to 3 each map to a row. Only kind 2 has a settings key; the others expect an empty
// string, and EXPECT_STREQ treats that as different from null. PRODUCT_KIND_NONE and -1 both give
// null, so callers must check the row before reading it.
TEST(ForceRules, ProductKindTable) {
    struct Row {
        int kind;
        const wchar_t* subfolder;
        const wchar_t* service;
        const wchar_t* settingsKey;
    };
    const Row rows[] = {
        {.kind = 0, .subfolder = L"Server", .service = L"TvService.exe", .settingsKey = L""},
        {.kind = 1, .subfolder = L"Server for Business", .service = L"TvServiceB.exe", .settingsKey = L""},
        {.kind = 2, .subfolder = L"Server", .service = L"TvService.exe",
         .settingsKey = L"Software\\Vantelo Inc.\\Vantelo Remote Server"},
        {.kind = 3, .subfolder = L"Server", .service = L"TvService.exe", .settingsKey = L""},
    };
    // ASSERT_NE ends the test at the first missing row, so the EXPECT_STREQ lines below never read
    // through a null pointer. Streaming the kind names the failing row.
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

// The folder, subfolder and executable are joined with single backslashes and quoted as one path.
// The argument follows after a space, and a null argument leaves no trailing space.
TEST(ForceRules, ServiceCommandLines) {
    EXPECT_EQ(BuildProductCommandLine(L"C:\\Apps\\X", L"Server for Business", L"TvServiceB.exe", L"-x"),
              L"\"C:\\Apps\\X\\Server for Business\\TvServiceB.exe\" -x");
    EXPECT_EQ(BuildProductCommandLine(L"C:\\Apps\\X", L"Server", L"TvService.exe", nullptr),
              L"\"C:\\Apps\\X\\Server\\TvService.exe\"");
    // Every trailing backslash goes, not just one: three become none. A string of only backslashes
    // becomes empty.
    EXPECT_EQ(TrimTrailingBackslashes(L"C:\\Apps\\X\\\\\\"), L"C:\\Apps\\X");
    EXPECT_EQ(TrimTrailingBackslashes(L"C:\\Apps\\X"), L"C:\\Apps\\X");
    EXPECT_EQ(TrimTrailingBackslashes(L"\\\\"), L"");
}

// Only a drive letter with its colon or a server-and-share network path counts as full.
// "C:Vantelo" is drive-relative and "\\server" has no share, so both fail. Three leading
// backslashes fail, as does a digit where the drive letter should be. The empty string fails too.
TEST(ForceRules, InstallLocationMustBeFullPath) {
    const struct {
        const wchar_t* path;
        bool full;
    } cases[] = {
        {.path = L"C:\\Program Files (x86)\\Vantelo", .full = true},
        {.path = L"d:", .full = true},  // what "D:\" leaves once its backslash is trimmed
        {.path = L"\\\\server\\share\\Vantelo", .full = true},
        {.path = L"", .full = false},
        {.path = L"Vantelo", .full = false},
        {.path = L"\\Program Files\\Vantelo", .full = false},
        {.path = L"C:Vantelo", .full = false},
        {.path = L"\\\\server", .full = false},
        {.path = L"\\\\\\share", .full = false},
        {.path = L"1:\\x", .full = false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFullyQualifiedFolder(c.path), c.full) << testing::PrintToString(std::wstring(c.path));
}

// The view follows the flag passed in. A default-built uninstaller takes the flag from the running
// process, which is 64-bit here.
TEST(ForceRules, InstallerViewFollowsWindowsBitness) {
    EXPECT_TRUE(InstallerRecordsIn64BitView(TRUE));
    EXPECT_FALSE(InstallerRecordsIn64BitView(FALSE));
    // This test build runs as a 64-bit process: the records' view is the 64-bit one.
    EXPECT_TRUE(CForceUninstaller().m_bWindows64);
}

// Names as Wine's msiexec filed them.
TEST(ForceRules, PackedProductCodes) {
    // A worked packing: the first group A1B2C3D4 is reversed to 4D3C2B1A, and 0001 becomes 1000
    // and 4000 becomes 0004. In the last two groups each pair of digits is swapped, so 8000 gives
    // 0800 and 000000000001 gives 000000000010. The 32 digits are then joined.
    EXPECT_EQ(PackProductCode(L"{A1B2C3D4-0001-4000-8000-000000000001}"), L"4D3C2B1A100000040800000000000010");
    EXPECT_EQ(PackProductCode(L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}"), L"95A3C7F12B6EA8D4C903B7E4D1F2A569");
    // Each malformed code gives an empty result, never a partial one. The bad inputs are: an empty
    // string, missing braces, one digit short, a non-hex letter, and a dash moved one place.
    for (const wchar_t* bad : {L"", L"1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96", L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A9}",
                               L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5AG6}", L"{1F7C3A59E-6B2-4D8A-9C30-7B4E1D2F5A96}"})
        EXPECT_EQ(PackProductCode(bad), L"") << testing::PrintToString(std::wstring(bad));

}

// Only the record filed under the product's own code is taken, whatever its name;
// a namesake filed under another code never is.
TEST(ForceRules, ProductRecordTakenByItsOwnCode) {
    const std::wstring own = L"95A3C7F12B6EA8D4C903B7E4D1F2A569";
    const std::wstring other = L"6F2E8C4AD3B175F4A9C06E2D8B4F0A91";
    // `named` holds the records whose name matches the display name. `ownPacked` and `ownExists`
    // describe the record filed under the product's own code. `taken` and `foreign` are what
    // ChooseProductSID must return.
    const struct {
        const char* what;
        std::vector<std::wstring> named;
        std::wstring ownPacked;
        bool ownExists;
        std::wstring taken;
        std::vector<std::wstring> foreign;
    } cases[] = {
        {"own among namesakes", {other, own}, own, true, own, {other}},
        {"own in other letter case", {L"95a3c7f12b6ea8d4c903b7e4d1f2a569"}, own, true, own, {}},
        {"own named otherwise, a namesake", {other}, own, true, own, {other}},
        {"own named otherwise, no namesake", {}, own, true, own, {}},
        {"no own record, a namesake", {other}, own, false, L"", {other}},
        {"no own record, nothing named", {}, own, false, L"", {}},
        {"code that does not pack", {other}, L"", true, L"", {other}},
    };
    // The own record is taken exactly when it exists and its code packs, whether or not it is
    // among the named ones. A named record equal to it in any letter case is not counted as
    // foreign. With an empty `ownPacked` nothing is taken, even when `ownExists` is true.
    for (const auto& c : cases) {
        const ProductSIDChoice choice = ChooseProductSID(c.named, c.ownPacked, c.ownExists);
        EXPECT_EQ(choice.strTaken, c.taken) << c.what;
        EXPECT_EQ(choice.foreign, c.foreign) << c.what;
    }
}

// The common programs folder gets a menu subfolder before the shortcut name, while both desktop
// folders take the name directly.
TEST(ForceRules, ShortcutPaths) {
    EXPECT_EQ(BuildShortcutPath(CSIDL_COMMON_PROGRAMS, L"C:\\SM\\Programs", L"Vantelo Remote Server"),
              L"C:\\SM\\Programs\\Vantelo Remote\\Vantelo Remote Server.lnk");
    EXPECT_EQ(BuildShortcutPath(CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Users\\Public\\Desktop", L"V"),
              L"C:\\Users\\Public\\Desktop\\V.lnk");
    EXPECT_EQ(BuildShortcutPath(CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\a\\Desktop", L"V"),
              L"C:\\Users\\a\\Desktop\\V.lnk");
    // Any folder id other than these three yields an empty path.
    EXPECT_EQ(BuildShortcutPath(CSIDL_PROGRAMS, L"C:\\x", L"V"), L"");
    // A display name that also names a folder of the path is replaced there too.
    EXPECT_EQ(zivo::ReplaceAllText(L"C:\\Users\\Zivo\\Desktop\\Zivo.lnk", L"Zivo", L"Vantelo Slate"),
              L"C:\\Users\\Vantelo Slate\\Desktop\\Vantelo Slate.lnk");
}

// Doubled backslashes are made single, except the two that begin a network path
// or a long-path prefix.
TEST(ForceRules, FolderSearchPatterns) {
    // Doubled backslashes collapse and trailing ones are dropped before "\*" is added. A leading
    // pair stays, so a network path and the "\\?\" prefix keep theirs, while three leading
    // backslashes shrink to two.
    const struct {
        const wchar_t* folder;
        const wchar_t* pattern;
    } cases[] = {
        {L"C:\\\\Apps\\\\X\\Server\\\\", L"C:\\Apps\\X\\Server\\*"},
        {L"C:\\Apps\\X\\Server", L"C:\\Apps\\X\\Server\\*"},
        {L"\\\\server\\share\\Zivo\\Server", L"\\\\server\\share\\Zivo\\Server\\*"},
        {L"\\\\server\\share\\\\Zivo\\\\Server\\", L"\\\\server\\share\\Zivo\\Server\\*"},
        {L"\\\\\\server\\share", L"\\\\server\\share\\*"},
        {L"\\\\?\\C:\\Apps\\\\Server", L"\\\\?\\C:\\Apps\\Server\\*"},
        {L"\\\\?\\UNC\\server\\share\\Server", L"\\\\?\\UNC\\server\\share\\Server\\*"},
        {L"\\Apps\\\\X", L"\\Apps\\X\\*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderSearchPattern(c.folder), c.pattern) << testing::PrintToString(std::wstring(c.folder));
}

// The walk of the product folder enters plain folders only; a link of either kind
// (a file link shows the reparse attribute on Windows) is never entered.
TEST(ForceRules, LinksAreNeverEntered) {
    // IsLinkEntry is true whenever the reparse bit is set. IsEnteredFolder needs the directory bit
    // without the reparse bit, so a plain file is never entered either.
    const struct {
        DWORD attributes;
        bool link, entered;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, false, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true, false},  // 0x410, as Wine shows a host link
        {FILE_ATTRIBUTE_REPARSE_POINT, true, false},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, true, false},
        {FILE_ATTRIBUTE_ARCHIVE, false, false},
        {FILE_ATTRIBUTE_NORMAL, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLinkEntry(c.attributes), c.link) << std::hex << c.attributes;
        EXPECT_EQ(IsEnteredFolder(c.attributes), c.entered) << std::hex << c.attributes;
    }
}

// A folder holding a link that stays, at any depth, never goes to the shell whole;
// a name that merely begins like the link's is no folder of it.
TEST(ForceRules, FoldersHoldingKeptLinks) {
    // HoldsKeptLink is true for a kept link itself and for each folder above it. The comparison
    // stops at a backslash boundary: "dat" and "data2" do not match "data", and "Serv" does not
    // match "Server". Folders below a kept link do not hold it, and an empty path never holds one.
    const std::vector<std::wstring> kept = {L"C:\\P\\Server\\plugin\\cache", L"C:\\P\\Server\\data"};
    const struct {
        const wchar_t* path;
        bool holds;
    } cases[] = {
        {L"C:\\P\\Server", true},
        {L"C:\\P\\Server\\plugin", true},
        {L"C:\\P\\Server\\plugin\\cache", true},
        {L"C:\\P\\Server\\data", true},
        {L"C:\\P", true},
        {L"C:\\P\\Server\\dat", false},
        {L"C:\\P\\Server\\data2", false},
        {L"C:\\P\\Server\\plugin\\cache\\inner", false},
        {L"C:\\P\\Server\\logs", false},
        {L"C:\\P\\Serv", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsKeptLink(c.path, kept), c.holds) << testing::PrintToString(std::wstring(c.path));
    // With no kept links, no folder holds one.
    EXPECT_FALSE(HoldsKeptLink(L"C:\\P\\Server", {}));
}

// The action depends on the path and on the attributes seen now. A reparse entry in the kept list
// is skipped, and any other reparse entry is removed as itself. A plain folder above a kept link
// is descended into, and everything else is deleted whole.
TEST(ForceRules, EntryByEntryDeleteOfTheProductFolder) {
    const std::vector<std::wstring> kept = {L"C:\\P\\Server\\plugin\\cache"};
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY, link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const struct {
        const wchar_t* path;
        DWORD attributes;
        EntryAction action;
    } cases[] = {
        {L"C:\\P\\Server\\TvService.exe", FILE_ATTRIBUTE_ARCHIVE, EntryAction::DeleteWhole},
        {L"C:\\P\\Server\\logs", folder, EntryAction::DeleteWhole},
        {L"C:\\P\\Server\\plugin", folder, EntryAction::Descend},
        {L"C:\\P\\Server\\plugin\\cache", link, EntryAction::SkipLink},
        // Met only now (made after the walk): removed as itself, never entered.
        {L"C:\\P\\Server\\plugin\\other", link, EntryAction::RemoveLink},
        {L"C:\\P\\Server\\notes.txt", FILE_ATTRIBUTE_REPARSE_POINT, EntryAction::RemoveLink},
        // A file now where the kept link was is no link: it goes.
        {L"C:\\P\\Server\\plugin\\cache", FILE_ATTRIBUTE_ARCHIVE, EntryAction::DeleteWhole},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseEntryAction(c.path, c.attributes, kept), c.action) << testing::PrintToString(std::wstring(c.path));
}

// A display name that could lead out of the shell folder names no shortcut.
TEST(ForceRules, ShortcutNames) {
    // IsShortcutName rejects empty, "." and "..", and any slash, backslash or colon. Dots
    // elsewhere, as in "3..1" or ".hidden", are allowed.
    const struct {
        const wchar_t* name;
        bool usable;
    } cases[] = {
        {L"Vantelo Remote Server", true},
        {L"3..1", true},
        {L"...", true},
        {L".hidden", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"..\\..\\..\\..\\Victim", false},
        {L"a/b", false},
        {L"C:Victim", false},
        {L"Server:stream", false},
        {L"\\\\server\\share\\x", false},
    };
    for (const auto& c : cases) {
        const std::wstring name = c.name;
        EXPECT_EQ(IsShortcutName(name), c.usable) << testing::PrintToString(name);
        // For every one of the three folders, BuildShortcutPath returns an empty path exactly when
        // the name is rejected. The name check therefore happens inside the path builder as well.
        for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY})
            EXPECT_EQ(BuildShortcutPath(csidl, L"C:\\Users\\Public\\Desktop", name).empty(), !c.usable)
                << testing::PrintToString(name) << " " << csidl;
    }
}

// The names are written only when the result is 1. On 0 both outputs keep what they held.
TEST(ForceRules, UpdaterNamesByPlatform) {
    struct Case {
        std::set<std::wstring> platforms;  // updater platform keys present
        DWORD cloudEnable;
        int result;
        const wchar_t* name;     // the updater names afterwards ("keep": left as they were)
        const wchar_t* product;
    };
    // In these rows, CRVN80 alone is reported as PELINORAX00. WLVO00 alone needs a nonzero cloud
    // value, and 7 counts as nonzero. YSTR00 with a nonzero value wins over SXBY00 and leaves an
    // empty product. PELINORAX00 wins over WLVO00.
    const Case cases[] = {
        {.platforms = {L"SXBY00"}, .cloudEnable = 0, .result = 1, .name = L"SXBY00", .product = L"SVR"},
        {.platforms = {L"CRVN80"}, .cloudEnable = 0, .result = 1, .name = L"PELINORAX00", .product = L"SVR"},
        {.platforms = {L"WLVO00"}, .cloudEnable = 0, .result = 0, .name = L"keep", .product = L"keep"},
        {.platforms = {L"WLVO00"}, .cloudEnable = 1, .result = 1, .name = L"WLVO00", .product = L"VanteloPro"},
        {.platforms = {L"YSTR00", L"SXBY00"}, .cloudEnable = 7, .result = 1, .name = L"YSTR00", .product = L""},
        {.platforms = {L"TARVK00", L"SXBY00"}, .cloudEnable = 0, .result = 1, .name = L"SXBY00", .product = L"SVR"},
        {.platforms = {L"TARVK00"}, .cloudEnable = 1, .result = 1, .name = L"TARVK00", .product = L"VanteloPro"},
        {.platforms = {L"PELINORAX00", L"WLVO00"}, .cloudEnable = 1, .result = 1, .name = L"PELINORAX00",
         .product = L"SVR"},
        {.platforms = {L"CRVN80", L"SXBY00"}, .cloudEnable = 0, .result = 1, .name = L"SXBY00", .product = L"SVR"},
        {.platforms = {}, .cloudEnable = 1, .result = 0, .name = L"keep", .product = L"keep"},
    };
    for (const Case& c : cases) {
        // "keep" is preloaded so that a call leaving the outputs untouched shows up in the
        // comparison.
        std::wstring name = L"keep", product = L"keep";
        const int result = ChooseNkwNamesByPlatform(
            [&](const std::wstring& platform) { return c.platforms.count(platform) != 0; }, c.cloudEnable,
            name, product);
        // The label lists the present keys and the cloud value, so a failure names its case.
        const std::string what = testing::PrintToString(std::vector<std::wstring>(
                                     c.platforms.begin(), c.platforms.end())) +
                                 " cloud " + std::to_string(c.cloudEnable);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(name, c.name) << what;
        EXPECT_EQ(product, c.product) << what;
    }
}

// Kinds 0 and 1 turn the listed platform keys into PELINORAX00. DRVK00 turns into it only with
// kind 2, and is passed through with kinds 0 and 1. Matching is case-sensitive, and an empty key
// passes through empty.
TEST(ForceRules, UpdaterUninstallerCallerName) {
    const struct {
        const wchar_t* platform;
        int kind;
        const wchar_t* caller;
    } cases[] = {
        {.platform = L"YSTR00", .kind = 0, .caller = L"PELINORAX00"},
        {.platform = L"SXBY00", .kind = 1, .caller = L"PELINORAX00"},
        {.platform = L"TARVK00", .kind = 0, .caller = L"PELINORAX00"},
        {.platform = L"WLVO00", .kind = 0, .caller = L"PELINORAX00"},
        {.platform = L"CRVN80", .kind = 0, .caller = L"PELINORAX00"},
        {.platform = L"DRVK00", .kind = 2, .caller = L"PELINORAX00"},
        {.platform = L"DRVK00", .kind = 1, .caller = L"DRVK00"},
        {.platform = L"DRVK00", .kind = 0, .caller = L"DRVK00"},
        {.platform = L"PELINORAX00", .kind = 0, .caller = L"PELINORAX00"},
        // The comparison is exact: other letter case is passed on unchanged.
        {.platform = L"sxby00", .kind = 0, .caller = L"sxby00"},
        {.platform = L"Wlvo00", .kind = 1, .caller = L"Wlvo00"},
        {.platform = L"", .kind = 0, .caller = L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallerCallerName(c.platform, c.kind), c.caller)
            << testing::PrintToString(std::wstring(c.platform)) << " kind " << c.kind;
    // The command is the quoted uninstaller path followed by /S and /Caller= with the caller name,
    // and the test pins the exact string.
    EXPECT_EQ(BuildUpdaterUninstallCommand(L"C:\\Upd", L"PELINORAX00"),
              L"\"C:\\Upd\\\\uninst.exe\" /S /Caller=PELINORAX00");
}

TEST(ForceRules, UpdaterLibraryLoadFlags) {
    // With true, the library's dependencies are searched only in its own folder and System32. With
    // false, the altered search path is used.
    EXPECT_EQ(UpdaterLibraryLoadFlags(true),
              static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(UpdaterLibraryLoadFlags(false), static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    // The entry table must hold 16 names, and its first and last are pinned exactly as spelled
    // there.
    ASSERT_EQ(kUpdaterEntryCount, 16u);
    EXPECT_STREQ(kUpdaterEntryNames[0], "PlatformRegster");
    EXPECT_STREQ(kUpdaterEntryNames[15], "PlatfromIsNeverRemindMe");
}

} // namespace
