// The forced removal on the machine: Windows Installer records (in the view the
// bitness of Windows selects), uninstall entries, settings key, service commands,
// updater, program folder and shortcuts. Records here are fixtures of the shape
// Wine's msiexec writes; force_msi_test.cpp removes a really installed edition.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "force_test_env.h"
#include "forced/force_uninstaller.h"
#include "handles.h"
#include "process_snapshot.h"
#include "forced/program_files.h"
#include "forced/updater_unregister.h"

namespace {

using namespace force_test;
using checker_test::Contains;

// These two codes and the name are used across all the tests. The uninstall entries are keyed by
// the codes, and the records are keyed by the packed forms in kProduct and kOther.
const std::wstring kCode = L"{0A1B2C3D-4E5F-4A6B-8C7D-E9F0A1B2C3D4}";
const std::wstring kOtherCode = L"{A4C8E2F6-1B3D-4F57-9A0C-E6D2B8F4A019}";
const std::wstring kName = L"Vantelo Remote Server";

// kProduct is filed under kCode's packed form, kOther under kOtherCode's.
const InstallerProduct kProduct = {
    .packedCode = L"D3C2B1A0F5E4B6A4C8D79E0F1A2B3C4D",
    .productName = kName,
    .packedUpgrade = L"74C2E0D518B9A3F46A2DE7C4B1F9A053",
    .packedComponents = {L"E3D2C1B005F4716428394A5B6C7D8E9F", L"4F1E9D3CB2A6D7C4E8509B1A3F6C2D48"},
};
// Shares the upgrade code and the second component.
const InstallerProduct kOther = {
    .packedCode = L"6F2E8C4AD3B175F4A9C06E2D8B4F0A91",
    .productName = L"Nordwind Viewer",
    .packedUpgrade = L"74C2E0D518B9A3F46A2DE7C4B1F9A053",
    .packedComponents = {L"4F1E9D3CB2A6D7C4E8509B1A3F6C2D48", L"1C9A7F5EB4D2F6E4A8C1B3D5F7E9A142"},
};

// Gives the sandbox every key that any test writes: the records of both products, the installer's
// Folders key, the updater key, both plain and InstallShield_ uninstall entries for each code, and
// the three product settings keys.
std::vector<std::wstring> SandboxKeys() {
    std::vector<std::wstring> keys = InstallerRecordKeys({kProduct, kOther});
    keys.push_back(kFolders);
    keys.push_back(kUpdaterKey);
    for (const auto& code : {kCode, kOtherCode}) {
        keys.push_back(checker_test::kUninstallKey + L"\\" + code);
        keys.push_back(checker_test::kUninstallKey + L"\\InstallShield_" + code);
    }
    keys.push_back(checker_test::kServerKey);
    keys.push_back(checker_test::kBusinessKey);
    keys.push_back(checker_test::kPlatformsKey);
    return keys;
}

// Maps the bitness of the simulated Windows to the view in which the removal is expected to find
// the installer records. OtherView gives the view that must stay untouched.
REGSAM ViewOf(BOOL windows64) { return windows64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }
REGSAM OtherView(BOOL windows64) { return windows64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// Lets a test pass the product code in lower case to check that the remover normalizes it.
std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// FALSE means the folder is not created. On failure the buffer stays empty and an empty path is
// returned along with the failed expectation.
std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) << csidl;
    return path;
}

class ForceTest : public testing::Test {
protected:
    // m_location starts as the temporary install folder. A test may point it elsewhere before it
    // calls MakeProduct.
    void SetUp() override {
        m_location = m_install.Path();
    }

    // A product of the given kind that can be removed: records of both products in
    // the installer view, its uninstall entry, service stand-ins, updater names and
    // the updater with its library and uninstaller.
    void MakeProduct(int kind, BOOL windows64 = TRUE) {
        // Both products' records go into the view of the simulated bitness, so a removal always
        // has a neighbour sharing an upgrade code and a component.
        WriteInstallerRecords(kProduct, ViewOf(windows64));
        WriteInstallerRecords(kOther, ViewOf(windows64));
        // The install location is written with two trailing backslashes. Tests then expect the
        // remover to hold it with none, and to build command paths with a single separator.
        WriteUninstallEntry(kCode, kName.c_str(), (m_location + L"\\\\").c_str());
        WriteUninstallEntry(kOtherCode, L"Nordwind Viewer", L"C:\\Program Files (x86)\\Nordwind Viewer\\");
        checker_test::WriteUninstallEntry(L"InstallShield_" + kCode, L"C:\\old\\setup.exe -removeonly");
        // The row of the product-kind table gives the subfolder and the service program name. Kind
        // 0 gives Server and TvService.exe, as the failure cases show.
        const std::wstring serverFolder = m_location + L"\\" + GetProductKindRow(kind)->pszSubfolder;
        CopyRecorder(serverFolder, GetProductKindRow(kind)->pszServiceExe);
        CopyRecorder(serverFolder, L"TvSelfSignCertUtil.exe");
        ASSERT_TRUE(force_test::WriteFile(serverFolder + L"\\plugin\\filter.dat"));
        // Kind 1 writes the business settings key and every other kind writes the server key. The
        // updater product name is SXBY00 for kind 0 and DRVK00 for kinds 1 and up.
        checker_test::WriteProductKey(kind == 1 ? checker_test::kBusinessKey : checker_test::kServerKey,
                                      L"", L"", L"", kind == 0 ? L"SXBY00" : L"DRVK00", L"SVR");
        // Writes the full library variant and the uninstaller, so the updater steps of a removal
        // succeed unless a case breaks them.
        WriteUpdater(m_updater.Path(), L"full", true);
    }

    // Builds the command line as the remover logs it, with a quoted program path. For kind 0 and
    // "-x" this is "\"<location>\\Server\\TvService.exe\" -x".
    std::wstring ServiceCommand(int kind, const wchar_t* args) const {
        return L"\"" + m_location + L"\\" + GetProductKindRow(kind)->pszSubfolder + L"\\" +
               GetProductKindRow(kind)->pszServiceExe + L"\" " + args;
    }

    // A remover whose updater calls run in the built checker, as they run in the
    // checker itself (this test program is no checker).
    static void UseChecker(CForceUninstaller& remover) { remover.m_updaterCalls.strProgram = CheckerProgram(); }

    // Checks only the Classes product key of kProduct, which is enough to tell whether the record
    // removal ran.
    bool ProductRecordsPresent(REGSAM view) const {
        return RawKeyExists(HKEY_LOCAL_MACHINE, kClassesInstaller + L"\\Products\\" + kProduct.packedCode, view);
    }

    // Each looped case calls m_sandbox.Clear() before writing its fixtures again, so one case's
    // keys do not carry over into the next.
    CRegSandbox m_sandbox{SandboxKeys()};
    checker_test::CPrivateTemp m_temp;
    zivo_test::CTempDir m_install;
    zivo_test::CTempDir m_updater;
    CCallLog m_calls;
    std::wstring m_location;
};

// The BOOL parameter is the simulated Windows bitness, TRUE for 64-bit.
class ForceRecordsTest : public ForceTest, public testing::WithParamInterface<BOOL> {};

// The records of one product go; the neighbour sharing a component and an upgrade
// code keeps its registration; nothing in the other view is touched.
TEST_P(ForceRecordsTest, RemovesOnlyThisProductsRecords) {
    // The parameter reaches the remover through m_bWindows64. It decides in which view the records
    // are written and then checked.
    const BOOL windows64 = GetParam();
    const REGSAM view = ViewOf(windows64);
    MakeProduct(0, windows64);
    // The installer's name differs in case from the uninstall entry's.
    WriteUninstallEntry(kCode, L"VANTELO remote SERVER", (m_location + L"\\").c_str());
    // Under the installer's own upgrade codes the key lists this product alone.
    const std::wstring ownUpgrade = kInstaller + L"\\UpgradeCodes\\" + kProduct.packedUpgrade;
    {
        zivo::CRegKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ownUpgrade.c_str(), 0, KEY_SET_VALUE | view, key.Receive()),
                  ERROR_SUCCESS);
        RegDeleteValueW(key.Get(), kOther.packedCode.c_str());
    }
    // A 32-bit process sees one Software\Classes\Installer, whatever view it asks
    // for (as on Windows 7 and later): there is no other view's copy to keep.
    const bool oneInstallerKey = sizeof(void*) == 4;
    if (!oneInstallerKey) WriteInstallerRecords(kProduct, OtherView(windows64));
    // The Folders key lists folders as value names. The product's folders and its cached-package
    // folder must go, while the neighbour's value written next must be the only one left.
    const std::vector<std::wstring> folderValues = {
        m_location + L"\\Server\\plugin\\", m_location + L"\\Server\\VirtualDriver\\",
        m_location + L"\\Server\\VirtualDriver\\64bits\\", m_location + L"\\Server\\VirtualDriver\\utils\\",
        L"C:\\windows\\Installer\\" + kCode + L"\\"};
    for (const auto& value : folderValues) checker_test::SetString(kFolders, value, L"");
    checker_test::SetString(kFolders, L"C:\\Program Files (x86)\\Nordwind Viewer\\", L"");

    CForceUninstaller remover;
    remover.m_bWindows64 = windows64;
    // The code is passed in lower case. The remover must store it in kCode's case and find the
    // packed code and the trimmed location from the entry.
    ASSERT_EQ(remover.SetProductInfo(Lower(kCode), 0, 0), 1);
    EXPECT_EQ(remover.m_strProductCode, kCode);
    EXPECT_EQ(remover.m_strProductSID, kProduct.packedCode);
    EXPECT_EQ(remover.m_strInstallLocation, m_location);
    // The argument is the product kind, 0 here, which keeps the server settings key (checked at
    // the end).
    ASSERT_EQ(remover.RemoveRegistry(0), 1);

    for (const auto& key : {kClassesInstaller + L"\\Products\\", kClassesInstaller + L"\\Features\\",
                            kSystemUserData + L"\\Products\\"})
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, key + kProduct.packedCode, view)) << testing::PrintToString(key);
    // kProduct's first component belongs to it alone, so the key is deleted. Its second component
    // is kOther's first, which is checked below.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kSystemUserData + L"\\Components\\" + kProduct.packedComponents[0], view));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, ownUpgrade, view));
    // Shared keys keep the neighbour's value, and only that.
    for (const auto& key : {kSystemUserData + L"\\Components\\" + kOther.packedComponents[0],
                            kClassesInstaller + L"\\UpgradeCodes\\" + kOther.packedUpgrade}) {
        EXPECT_TRUE(HasValue(key, kOther.packedCode, view)) << testing::PrintToString(key);
        EXPECT_EQ(ValueCount(key, view), 1u) << testing::PrintToString(key);
    }
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kClassesInstaller + L"\\Products\\" + kOther.packedCode, view));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kSystemUserData + L"\\Products\\" + kOther.packedCode, view));
    // The other view's copy, written only by a 64-bit process, must survive together with its
    // component value.
    if (!oneInstallerKey) {
        EXPECT_TRUE(ProductRecordsPresent(OtherView(windows64)));
        EXPECT_TRUE(HasValue(kSystemUserData + L"\\Components\\" + kProduct.packedComponents[0], kProduct.packedCode,
                             OtherView(windows64)));
    }

    // Uninstall entries live in the 32-bit view on either bitness. Both the MSI and the
    // InstallShield_ entry of this code go, and the neighbour's entry stays.
    for (const auto& entry : {kCode, L"InstallShield_" + kCode})
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + entry, KEY_WOW64_32KEY));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kOtherCode, KEY_WOW64_32KEY));
    for (const auto& value : folderValues)
        EXPECT_FALSE(HasValue(kFolders, value, KEY_WOW64_32KEY)) << testing::PrintToString(value);
    // Exactly one Folders value must remain: the neighbour's folder.
    EXPECT_EQ(ValueCount(kFolders, KEY_WOW64_32KEY), 1u);
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY));
}

// Names the two instances Windows64 and Windows32 instead of by parameter index.
INSTANTIATE_TEST_SUITE_P(WindowsBitness, ForceRecordsTest, testing::Values(TRUE, FALSE),
                         [](const testing::TestParamInfo<BOOL>& info) {
                             return info.param ? "Windows64" : "Windows32";
                         });

// The product's own record is taken by its code, whatever its name; a namesake
// filed under another code is never taken, and without an own record nothing is.
TEST_F(ForceTest, ProductRecordTakenByItsOwnCode) {
    // ownName null means no record of kProduct is written, and the test then expects
    // FindProductSID to fail.
    struct Case {
        const char* what;
        const wchar_t* ownName;    // the own record's product name; null: no own record
        const wchar_t* otherName;  // the other product's record name
        std::wstring taken;
        std::vector<std::wstring> lines;
    };
    // The neighbour's record carries the display name in another case. It must be logged as not
    // taken, with both packed codes named.
    const std::wstring foreign = L"[ForceUinst] FindProductSID - record " + kOther.packedCode +
                                 L" is named (vantelo REMOTE server) but is not the record of " + kCode + L" (" +
                                 kProduct.packedCode + L"), not taken";
    const Case cases[] = {
        {.what = "both named alike", .ownName = kName.c_str(), .otherName = kName.c_str(),
         .taken = kProduct.packedCode,
         .lines = {foreign, L"[ForceUinst] FindProductSID - 2 products named (vantelo REMOTE server), took " +
                                kProduct.packedCode}},
        {.what = "own named otherwise", .ownName = L"Vantelo Remote Server 3.0", .otherName = kName.c_str(),
         .taken = kProduct.packedCode,
         .lines = {foreign, L"[ForceUinst] FindProductSID - record " + kProduct.packedCode + L" of " + kCode +
                                L" is named (Vantelo Remote Server 3.0), the uninstall entry (vantelo REMOTE server)"}},
        {.what = "no own record", .ownName = nullptr, .otherName = kName.c_str(), .taken = L"",
         .lines = {foreign, L"[ForceUinst] FindProductSID - no product record of " + kCode + L" (" +
                                kProduct.packedCode + L")"}},
        {.what = "own alone", .ownName = kName.c_str(), .otherName = L"Nordwind Viewer", .taken = kProduct.packedCode,
         .lines = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log file is deleted so that the messages read later are only this case's messages.
        m_sandbox.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        InstallerProduct other = kOther;
        other.productName = c.otherName;
        // Both records go into the 64-bit view. The own record is written after the neighbour's so
        // that it is not found first by position.
        WriteInstallerRecords(other, KEY_WOW64_64KEY);
        if (c.ownName != nullptr) {
            InstallerProduct own = kProduct;
            own.productName = c.ownName;
            WriteInstallerRecords(own, KEY_WOW64_64KEY);
        }
        CForceUninstaller remover;
        // The display name differs in case from the record names, so the comparison in the log
        // lines is case-insensitive.
        remover.m_strDisplayName = L"vantelo REMOTE server";
        remover.m_strProductCode = kCode;
        // FindProductSID returns 1 with the packed code set when it takes a record, and 0 with an
        // empty code when it does not.
        EXPECT_EQ(remover.FindProductSID(), c.taken.empty() ? 0 : 1);
        EXPECT_EQ(remover.m_strProductSID, c.taken);
        const auto messages = m_temp.LogMessages();
        for (const auto& line : c.lines) EXPECT_TRUE(Contains(messages, line)) << testing::PrintToString(line);
        // The count of FindProductSID lines must equal the expected lines, so no extra line
        // appears. In the "own alone" case this means no line at all.
        const auto findLines = std::count_if(messages.begin(), messages.end(), [](const std::wstring& m) {
            return m.rfind(L"[ForceUinst] FindProductSID - ", 0) == 0;
        });
        EXPECT_EQ(static_cast<size_t>(findLines), c.lines.size());
    }
}

// A product without any component record of its own still loses its product record.
TEST_F(ForceTest, ProductWithoutComponents) {
    // Without components, WriteInstallerRecords writes no Components keys. Removal must still
    // delete the UserData product key.
    InstallerProduct bare = kProduct;
    bare.packedComponents.clear();
    WriteInstallerRecords(bare, KEY_WOW64_64KEY);
    // The location has no trailing backslash here, unlike MakeProduct's.
    WriteUninstallEntry(kCode, kName.c_str(), m_location.c_str());
    CForceUninstaller remover;
    ASSERT_EQ(remover.SetProductInfo(kCode, 0, 0), 1);
    EXPECT_EQ(remover.RemoveRegistry(0), 1);
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kSystemUserData + L"\\Products\\" + kProduct.packedCode,
                              KEY_WOW64_64KEY));
}

// Wine cannot refuse a key delete: these deleters stand in for one that fails.
int RefuseFeatureRecord(const std::wstring& path, HKEY root, BOOL view) {
    return path.find(L"\\Features\\") != std::wstring::npos ? 0 : DeleteKeyTree(path, root, view);
}
// Same as RefuseFeatureRecord, but refuses only the component keys. Only component[0] is removed
// outright, so exactly one deletion is refused.
int RefuseComponentRecord(const std::wstring& path, HKEY root, BOOL view) {
    return path.find(L"\\Components\\") != std::wstring::npos ? 0 : DeleteKeyTree(path, root, view);
}

// A record that cannot be deleted is named with its view; the other records still
// go, the removal stops before the program folder.
TEST_F(ForceTest, FailingRecordDeleteNamesItsKey) {
    // Each case pairs an injected deleter with the log line that must name the refused key and the
    // 64-bit view.
    const struct {
        KeyTreeDeleter deleter;
        std::wstring line;
    } cases[] = {
        {RefuseFeatureRecord, L"[ForceUinst] RemoveRegistry - cannot delete HKLM\\" + kClassesInstaller +
                                  L"\\Features\\" + kProduct.packedCode + L" (64-bit view)"},
        {RefuseComponentRecord, L"[ForceUinst] RemoveRegistry - cannot delete HKLM\\" + kSystemUserData +
                                    L"\\Components\\" + kProduct.packedComponents[0] + L" (64-bit view)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(0);
        CForceUninstaller remover;
        UseChecker(remover);
        // The injected deleter replaces the remover's real key-tree deletion for every record key.
        remover.m_deleteKeyTree = c.deleter;
        EXPECT_EQ(remover.ForceUninstall(kCode, 0), 0);

        const auto messages = m_temp.LogMessages();
        // The key line must come before the step's failure line, and it must be the only "cannot
        // delete" line.
        const auto named = std::find(messages.begin(), messages.end(), c.line);
        const auto failed =
            std::find(messages.begin(), messages.end(), L"[ForceUinst] ForceUninstall - RemoveRegistry failed");
        EXPECT_NE(named, messages.end());
        EXPECT_NE(failed, messages.end());
        EXPECT_LT(named, failed);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::wstring& m) {
                                    return m.rfind(L"[ForceUinst] RemoveRegistry - cannot delete ", 0) == 0;
                                }),
                  1);
        // The records not refused are still deleted, and so is the uninstall entry. The program
        // folder file stays, because the removal returns 0 before the files step.
        EXPECT_FALSE(ProductRecordsPresent(KEY_WOW64_64KEY));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\" + kCode, KEY_WOW64_32KEY));
        EXPECT_TRUE(Exists(m_location + L"\\Server\\plugin\\filter.dat"));
    }
}

// settingsRemoved tells whether the product kind's removal deletes the server settings in HKLM and
// HKCU.
struct KindCase {
    int kind;
    std::vector<std::wstring> updaterCalls;  // after the service's "-x" and "-u"
    bool settingsRemoved;
};

// Runs a full removal for kinds 0 to 2 and compares the exact call-log sequence. The service's
// stop and unregister commands come first, then the updater library calls and its uninstaller.
// Kind 1 expects the uninstaller twice.
TEST_F(ForceTest, EachKindRunsItsServiceAndUpdaterSteps) {
    const KindCase cases[] = {
        {.kind = 0,
         .updaterCalls = {L"NKWAPI.dll ProductUnregister \"SXBY00\" \"SVR\"",
                          L"NKWAPI.dll PlatformUnregister \"SXBY00\"", L"uninst.exe /S /Caller=PELINORAX00"},
         .settingsRemoved = false},
        {.kind = 1,
         .updaterCalls = {L"NKWAPI.dll ProductUnregister \"DRVK00\" \"SVR\"",
                          L"NKWAPI.dll PlatformUnregister \"DRVK00\"", L"uninst.exe /S /Caller=DRVK00",
                          L"uninst.exe /S /Caller=DRVK00"},
         .settingsRemoved = false},
        {.kind = 2,
         .updaterCalls = {L"NKWAPI.dll ProductUnregister \"DRVK00\" \"SVR\"",
                          L"NKWAPI.dll PlatformUnregister \"DRVK00\"", L"uninst.exe /S /Caller=PELINORAX00"},
         .settingsRemoved = true},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(c.kind);
        // Adds values to the server key in HKLM and HKCU, so the test can check whether each kind
        // removes the settings or leaves them.
        checker_test::SetDword(checker_test::kServerKey, L"TvServerMode", 1);
        const wchar_t kept[] = L"kept";
        ASSERT_TRUE(RawSetValue(HKEY_CURRENT_USER, checker_test::kServerKey, KEY_WOW64_64KEY, L"UserSetting",
                                REG_SZ, kept, sizeof(kept)));

        CForceUninstaller remover;
        UseChecker(remover);
        EXPECT_EQ(remover.ForceUninstall(kCode, c.kind), 1);

        const std::wstring service = GetProductKindRow(c.kind)->pszServiceExe;
        // Call-log lines have the form "<program file name> <arguments>", in the order the
        // programs ran.
        std::vector<std::wstring> expected = {service + L" -x", service + L" -u"};
        expected.insert(expected.end(), c.updaterCalls.begin(), c.updaterCalls.end());
        EXPECT_EQ(m_calls.Lines(), expected);
        EXPECT_FALSE(Exists(m_location + L"\\" + GetProductKindRow(c.kind)->pszSubfolder));
        EXPECT_FALSE(ProductRecordsPresent(KEY_WOW64_64KEY));
        // EXPECT_NE of presence against settingsRemoved means: the key exists exactly when the
        // kind keeps its settings. Only kind 2 deletes it.
        EXPECT_NE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY), c.settingsRemoved);
        EXPECT_NE(RawKeyExists(HKEY_CURRENT_USER, checker_test::kServerKey, KEY_WOW64_64KEY), c.settingsRemoved);

        const auto messages = m_temp.LogMessages();
        // The product folder is built with one backslash whatever the entry held.
        EXPECT_TRUE(Contains(messages, L"[ForceUinst] ExecuteProcess - ok [" + ServiceCommand(c.kind, L"-x") + L"] "));
        ASSERT_FALSE(messages.empty());
        // The first log line identifies the kind and code, e.g. "TVS:0 GUID:{...}".
        EXPECT_EQ(messages[0], L"[ForceUinst] ForceUninstall - TVS:" + std::to_wstring(c.kind) + L" GUID:" + kCode);
        // Each step's start marker must appear. The order of the steps is not checked here.
        for (const wchar_t* step : {L"SetProductInfo...", L"TerminateProcess...", L"Uninstall NKW...",
                                    L"RemoveRegistry...", L"RemoveProgramFiles...", L"RemoveShortcut..."})
            EXPECT_TRUE(Contains(messages, L"[ForceUinst] ForceUninstall - " + std::wstring(step))) << step;
    }
}

// breakIt damages one fact after MakeProduct, and lines must appear in the log in the order given.
struct FailureCase {
    const char* what;
    int kind;
    std::function<void()> breakIt;
    std::vector<std::wstring> lines;  // in this order among the messages
};

// Every failure found while gathering the product's facts stops the removal before
// anything on the machine changes.
TEST_F(ForceTest, FailuresStopBeforeAnythingChanges) {
    const std::wstring entry = checker_test::kUninstallKey + L"\\" + kCode;
    // The uninstall entry and the settings keys are read in the 32-bit view, so values are deleted
    // in that view.
    auto deleteValue = [](const std::wstring& key, const wchar_t* name) {
        RawDeleteValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, name);
    };
    const std::wstring sid = L"[ForceUinst] SetProductInfo - FindProductSID bRC:0";
    const std::wstring nkw = L"[ForceUinst] SetProductInfo - FindProductNKW bRC:0";
    const std::wstring failed = L"[ForceUinst] ForceUninstall - SetProductInfo failed";
    // Gathering starts with FindProductSID and then FindProductNKW, so one missing fact can
    // produce a line for each step before the SetProductInfo failure.
    const FailureCase cases[] = {
        {.what = "no uninstall entry", .kind = 0,
         .breakIt = [&] { RawDeleteTree(HKEY_LOCAL_MACHINE, entry, KEY_WOW64_32KEY); },
         .lines = {L"[ForceUinst] SetProductInfo - SetKey failed", sid, failed}},
        {.what = "no DisplayName", .kind = 0,
         .breakIt = [&] { deleteValue(entry, L"DisplayName"); },
         .lines = {sid, failed}},
        {.what = "no InstallLocation", .kind = 0,
         .breakIt = [&] { deleteValue(entry, L"InstallLocation"); },
         .lines = {sid, failed}},
        {.what = "empty InstallLocation", .kind = 0,
         .breakIt = [&] { checker_test::SetString(entry, L"InstallLocation", L"\\"); },
         .lines = {L"[ForceUinst] SetProductInfo - InstallLocation is not a full path ()", sid, failed}},
        {.what = "relative InstallLocation", .kind = 0,
         .breakIt = [&] { checker_test::SetString(entry, L"InstallLocation", L"Vantelo\\"); },
         .lines = {L"[ForceUinst] SetProductInfo - InstallLocation is not a full path (Vantelo)", sid, failed}},
        {.what = "no packed code", .kind = 0,
         .breakIt = [&] {
             // Without the product record, FindProductSID fails but FindProductNKW still runs.
             // This case is also exempt from the record check below.
             RawDeleteTree(HKEY_LOCAL_MACHINE, kClassesInstaller + L"\\Products\\" + kProduct.packedCode,
                           KEY_WOW64_64KEY);
         },
         .lines = {sid, nkw, failed}},
        {.what = "no updater names", .kind = 0,
         .breakIt = [&] { deleteValue(checker_test::kServerKey, L"NKW_PRODUCT"); },
         .lines = {L"[ForceUinst] SetProductInfo - FindProductSID bRC:1", nkw, failed}},
        {.what = "updater names only in the business key", .kind = 0,
         .breakIt = [&] {
             // Kind 0 reads the updater names only from the server key. Names written only to the
             // business key are not found.
             RawDeleteTree(HKEY_LOCAL_MACHINE, checker_test::kServerKey, KEY_WOW64_32KEY);
             checker_test::WriteProductKey(checker_test::kBusinessKey, L"", L"", L"", L"DRVK00", L"SVR");
         },
         .lines = {nkw, failed}},
        {.what = "missing service executable", .kind = 0,
         .breakIt = [&, this] { DeleteFileW((m_location + L"\\Server\\TvService.exe").c_str()); },
         .lines = {L"[ForceUinst] ExecuteProcess - [" + ServiceCommand(0, L"-x") + L"] failed!",
                   L"[ForceUinst] ForceUninstall - TerminateProcess failed"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(c.kind);
        // The damage is applied after the complete product is made, so each case differs from a
        // working removal by one fact only.
        c.breakIt();

        CForceUninstaller remover;
        EXPECT_EQ(remover.ForceUninstall(kCode, c.kind), 0);
        // No recorder ran: neither the service commands nor the updater calls started.
        EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>());
        EXPECT_TRUE(Exists(m_location + L"\\Server\\plugin\\filter.dat"));
        EXPECT_TRUE(ProductRecordsPresent(KEY_WOW64_64KEY) || std::string(c.what) == "no packed code");
        // The InstallShield_ entry is kept in every case, which shows the registry step never ran.
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, checker_test::kUninstallKey + L"\\InstallShield_" + kCode,
                                 KEY_WOW64_32KEY));
        auto messages = m_temp.LogMessages();
        auto at = messages.begin();
        // Each search starts where the previous line was found, so the lines must appear in order.
        // A missing line leaves at at the end, and every later search fails too.
        for (const auto& line : c.lines) {
            at = std::find(at, messages.end(), line);
            EXPECT_NE(at, messages.end()) << testing::PrintToString(line);
        }
        EXPECT_FALSE(Contains(messages, L"[ForceUinst] ForceUninstall - RemoveRegistry..."));
    }
}

TEST_F(ForceTest, KindOrCodeOutOfRangeTouchesNothing) {
    struct Case {
        int kind;
        std::wstring code;
    };
    // Kind 4 is past the kinds the table knows, and an empty code names no product. Both must fail
    // before anything is looked up.
    for (const Case& c : {Case{.kind = 4, .code = kCode}, Case{.kind = 0, .code = L""}}) {
        DeleteFileW(m_temp.LogPath().c_str());
        CForceUninstaller remover;
        EXPECT_EQ(remover.ForceUninstall(c.code, c.kind), 0);
        EXPECT_EQ(remover.m_nProductType, PRODUCT_KIND_NONE);
        const std::vector<std::wstring> expected = {
            L"[ForceUinst] ForceUninstall - TVS:" + std::to_wstring(c.kind) + L" GUID:" + c.code,
            L"[ForceUinst] ForceUninstall - SetProductInfo...",
            L"[ForceUinst] ForceUninstall - SetProductInfo failed",
        };
        // The log must hold exactly these three lines, so no other step was logged.
        EXPECT_EQ(m_temp.LogMessages(), expected);
    }
}

// reason defaults to empty, and an empty reason skips the check of why the library did not load.
struct UpdaterCase {
    const char* what;
    std::function<void()> setUp;
    std::wstring line;
    std::vector<std::wstring> calls;  // after the service's "-x" and "-u"
    std::wstring reason = L"";        // the end of the line that says why the library did not load
};

// The updater's own troubles are logged and the removal goes on to the end.
TEST_F(ForceTest, UpdaterFailuresNeverStopTheRemoval) {
    // An empty path means no build of the other bitness is known, and that case is then not added.
    const std::wstring otherBits = zivo_test::OtherBitsProgramPath(L"tests/products/nkw/full/NKWAPI.dll");
    std::vector<UpdaterCase> cases = {
        {.what = "no install path",
         .setUp = [] { RawDeleteTree(HKEY_LOCAL_MACHINE, kUpdaterKey, KEY_WOW64_32KEY); },
         .line = L"[ForceUinst] ..get NKW install path failed", .calls = {}},
        {.what = "no library",
         .setUp = [this] { DeleteFileW((m_updater.Path() + L"\\NKWAPI.dll").c_str()); },
         .line = L"[ForceUinst] ..Load NKW API failed", .calls = {},
         .reason = L", the file is no Windows library or cannot be read"},
        {.what = "library lacking an entry point",
         .setUp = [this] {
             // The lacking variant is missing an export, so loading must fail with
             // ERROR_PROC_NOT_FOUND in the logged reason.
             ASSERT_TRUE(CopyBuilt(L"tests/products/nkw/lacking/NKWAPI.dll", m_updater.Path() + L"\\NKWAPI.dll"));
         },
         .line = L"[ForceUinst] ..Load NKW API failed", .calls = {},
         .reason = L"not loaded: error " + std::to_wstring(ERROR_PROC_NOT_FOUND)},
        {.what = "no uninstaller",
         .setUp = [this] { DeleteFileW((m_updater.Path() + L"\\uninst.exe").c_str()); },
         .line = L"[ForceUinst] ..exec uninst NKW failed",
         .calls = {L"NKWAPI.dll ProductUnregister \"SXBY00\" \"SVR\"", L"NKWAPI.dll PlatformUnregister \"SXBY00\""}},
    };
    // A build of the other bitness is known where this test program is 64-bit.
    if (!otherBits.empty())
        cases.push_back(
            {.what = "library of the other bitness",
             .setUp = [this, otherBits] {
                 ASSERT_TRUE(CopyFileW(otherBits.c_str(), (m_updater.Path() + L"\\NKWAPI.dll").c_str(), FALSE));
             },
             .line = L"[ForceUinst] ..Load NKW API failed", .calls = {},
             .reason = zivo_test::ProgramBits() == 64 ? L", the file is a 32-bit library and this program is 64-bit"
                                                      : L", the file is a 64-bit library and this program is 32-bit"});
    for (const UpdaterCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(0);
        c.setUp();

        CForceUninstaller remover;
        // With the built checker as the program, the updater calls run in a child process, and the
        // child's messages go to the same log.
        UseChecker(remover);
        EXPECT_EQ(remover.ForceUninstall(kCode, 0), 1) << testing::PrintToString(m_temp.LogMessages());
        // The service commands always run. Only the updater calls listed in the case follow them,
        // because each failure skips the later library or uninstaller calls.
        std::vector<std::wstring> expected = {L"TvService.exe -x", L"TvService.exe -u"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(m_calls.Lines(), expected);
        const auto messages = m_temp.LogMessages();
        EXPECT_TRUE(Contains(messages, c.line));
        if (!c.reason.empty()) {
            // The checker that tried says why, before the line of the one that waited.
            const std::wstring start = L"[ForceUinst] ..[UnInstallNKW] " + m_updater.Path() + L"\\NKWAPI.dll not loaded: ";
            const auto said = std::find_if(messages.begin(), messages.end(), [&](const std::wstring& m) {
                return m.rfind(start, 0) == 0 && m.find(c.reason) != std::wstring::npos;
            });
            EXPECT_NE(said, messages.end()) << testing::PrintToString(messages);
        }
        // The Server folder is gone, so the removal went past the updater trouble to the files
        // step.
        EXPECT_FALSE(Exists(m_location + L"\\Server"));
    }
}

// How many checkers this test program has started that still run.
size_t RunningCheckerChildren() {
    // Counts processes whose parent is this process and whose program is the checker, taken from
    // one snapshot.
    std::vector<zivo::ProcessEntry> processes;
    zivo::SnapshotProcesses(processes);
    return std::count_if(processes.begin(), processes.end(), [](const zivo::ProcessEntry& p) {
        return p.dwParentId == GetCurrentProcessId() && p.strExeName == L"Vetrago.exe";
    });
}

// limitMs is the wait given to the child that makes the library calls before it is ended.
struct LibraryFaultCase {
    const wchar_t* variant;
    DWORD limitMs;
    std::wstring line;
};

// A library that crashes or never returns takes only its child process with it: the
// child is ended, the updater's uninstaller still runs and the removal completes.
TEST_F(ForceTest, UpdaterLibraryThatCrashesOrHangsDoesNotStopTheRemoval) {
    // The crashing case keeps the default limit. The hanging case uses 3000 ms, so the test waits
    // a few seconds instead of the full default.
    const LibraryFaultCase cases[] = {
        {.variant = L"crashing", .limitMs = kUpdaterCallsLimitMs,
         .line = L"[ForceUinst] ..[UnInstallNKW] updater calls crashed (0xC0000005)"},
        {.variant = L"hanging", .limitMs = 3000,
         .line = L"[ForceUinst] ..[UnInstallNKW] updater calls still running after 3000 ms, ended"},
    };
    for (const LibraryFaultCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.variant)));
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(0);
        ASSERT_TRUE(CopyBuilt(L"tests/products/nkw/" + std::wstring(c.variant) + L"/NKWAPI.dll",
                              m_updater.Path() + L"\\NKWAPI.dll"));

        CForceUninstaller remover;
        UseChecker(remover);
        // dwLimitMs limits how long the remover waits for the child running the library calls.
        remover.m_updaterCalls.dwLimitMs = c.limitMs;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(remover.ForceUninstall(kCode, 0), 1);
        // 60 seconds is only a bound that catches an endless wait. The expected time is the limit
        // plus the removal steps.
        EXPECT_LT(GetTickCount64() - start, 60000u) << "the wait for the library did not end";

        // After the removal, no checker child of this process may still be running.
        EXPECT_EQ(RunningCheckerChildren(), 0u);
        // ProductUnregister was recorded before the fault. PlatformUnregister never was, and the
        // uninstaller still ran afterwards.
        const std::vector<std::wstring> calls = {L"TvService.exe -x", L"TvService.exe -u",
                                                 L"NKWAPI.dll ProductUnregister \"SXBY00\" \"SVR\"",
                                                 L"uninst.exe /S /Caller=PELINORAX00"};
        EXPECT_EQ(m_calls.Lines(), calls);
        const auto messages = m_temp.LogMessages();
        // The child's own line, in the same log, then the parent's account of it.
        const auto call = std::find(messages.begin(), messages.end(),
                                    L"[ForceUinst] ..[UnInstallNKW] ProductUnregister...Name:SXBY00 Product:SVR");
        const auto fault = std::find(messages.begin(), messages.end(), c.line);
        EXPECT_NE(call, messages.end());
        EXPECT_NE(fault, messages.end());
        // The child's own line comes before the parent's fault line, which shows the fault was
        // reported after the call started.
        EXPECT_LT(call, fault);
        EXPECT_FALSE(Contains(messages, L"[ForceUinst] ..[UnInstallNKW] PlatformUnregister...Name:SXBY00"));
        EXPECT_TRUE(Contains(messages, L"[ForceUinst] ForceUninstall - RemoveShortcut..."));
        EXPECT_FALSE(Exists(m_location + L"\\Server"));
        EXPECT_FALSE(ProductRecordsPresent(KEY_WOW64_64KEY));
    }
}

// hangingExe is the program file replaced by the sleeper. hungArgs are the arguments of the call
// that is expected to be ended.
struct HangCase {
    const char* what;
    int kind;
    const wchar_t* hangingExe;  // the sleeper under this name
    std::function<int(CForceUninstaller&)> run;
    int result;
    std::vector<std::wstring> calls;
    std::wstring hungArgs;
};

// A product program that never ends is ended at the limit, and that counts as its
// failure: the service's stops the removal with nothing deleted, the certificate
// tool's does not stop the set-up.
TEST_F(ForceTest, ProductProgramThatNeverEndsIsEndedAtTheLimit) {
    // removal runs the whole forced removal for kind 0. setUp runs the service set-up by product
    // code.
    const auto removal = [](CForceUninstaller& r) { return r.ForceUninstall(kCode, 0); };
    const auto setUp = [](CForceUninstaller& r) { return r.ExecuteProcess(kCode); };
    // At set-up, a hung certificate tool still lets the service run -i and -r, with result 1. A
    // hung service at -i stops the set-up before -r, with result 0.
    const HangCase cases[] = {
        {.what = "service at removal", .kind = 0, .hangingExe = L"TvService.exe", .run = removal, .result = 0,
         .calls = {L"TvService.exe -x"}, .hungArgs = L"-x"},
        {.what = "certificate tool at set-up", .kind = PRODUCT_KIND_INSTALLED,
         .hangingExe = L"TvSelfSignCertUtil.exe", .run = setUp, .result = 1,
         .calls = {L"TvSelfSignCertUtil.exe -g", L"TvService.exe -i", L"TvService.exe -r"}, .hungArgs = L"-g"},
        {.what = "service at set-up", .kind = PRODUCT_KIND_INSTALLED, .hangingExe = L"TvService.exe", .run = setUp,
         .result = 0, .calls = {L"TvSelfSignCertUtil.exe -g", L"TvService.exe -i"}, .hungArgs = L"-i"},
    };
    for (const HangCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        MakeProduct(c.kind);
        const std::wstring folder = m_location + L"\\Server";
        // The sleeper replaces the recorder under the same name, so that program never ends and
        // records no call.
        ASSERT_TRUE(CopyBuilt(L"tests/products/sleeper.exe", folder + L"\\" + c.hangingExe));

        CForceUninstaller remover;
        UseChecker(remover);
        // A 1000 ms limit keeps the test short, and the log line below must show this same value.
        remover.m_dwProgramLimitMs = 1000;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(c.run(remover), c.result);
        EXPECT_LT(GetTickCount64() - start, 60000u) << "the wait for the program did not end";

        // EndProcessesNamed returns how many processes it still had to end. Zero means the remover
        // had already ended the sleeper.
        EXPECT_EQ(zivo_test::EndProcessesNamed(c.hangingExe), 0u) << "the program was not ended";
        EXPECT_EQ(m_calls.Lines(), c.calls);
        const std::wstring command = L"\"" + folder + L"\\" + c.hangingExe + L"\" " + c.hungArgs;
        const auto messages = m_temp.LogMessages();
        EXPECT_TRUE(Contains(messages, L"[ForceUinst] ExecuteProcess - [" + command + L"] still running after 1000 ms, ended"));
        EXPECT_FALSE(Contains(messages, L"[ForceUinst] ExecuteProcess - ok [" + command + L"] "));
        EXPECT_TRUE(Exists(folder + L"\\plugin\\filter.dat"));
        // For kind 0 the hung service counts as a failed stop. The updater step and the record
        // removal never run.
        if (c.kind == 0) {
            EXPECT_TRUE(Contains(messages, L"[ForceUinst] ForceUninstall - TerminateProcess failed"));
            EXPECT_FALSE(Contains(messages, L"[ForceUinst] ForceUninstall - Uninstall NKW..."));
            EXPECT_TRUE(ProductRecordsPresent(KEY_WOW64_64KEY));
        }
    }

    // The result of the step itself: neither "ran" nor "not started".
    m_sandbox.Clear();
    // A separate run checks the return value of a single program call. SetProductInfo must come
    // first to set the location the command is built from.
    MakeProduct(0);
    ASSERT_TRUE(CopyBuilt(L"tests/products/sleeper.exe", m_location + L"\\Server\\TvService.exe"));
    CForceUninstaller remover;
    remover.m_dwProgramLimitMs = 500;
    ASSERT_EQ(remover.SetProductInfo(kCode, 0, 0), 1);
    // EXECUTE_TIMED_OUT is neither the success nor the not-started result, so callers can tell a
    // hang apart.
    EXPECT_EQ(remover.ExecuteProcess(L"TvService.exe", L"-u"), EXECUTE_TIMED_OUT);
    EXPECT_EQ(zivo_test::EndProcessesNamed(L"TvService.exe"), 0u);
}

// The library's own dependencies come from its folder, never from the current one.
TEST_F(ForceTest, UpdaterLibraryDependenciesComeFromItsFolder) {
    // The dependent library variant needs nkwdep.dll, which is placed first only in the current
    // directory and later beside the library.
    const std::wstring library = m_updater.Path() + L"\\NKWAPI.dll";
    // Loaded by this process: libraries of its own bitness.
    ASSERT_TRUE(CopyOwnBuild(L"tests/products/nkw/dependent/NKWAPI.dll", library));
    // The dependency sits only in the temporary folder, which becomes the current directory.
    // Loading must therefore fail, which shows the current directory is not searched.
    ASSERT_TRUE(CopyOwnBuild(L"tests/products/nkw/nkwdep.dll", m_temp.Path() + L"\\nkwdep.dll"));
    ASSERT_TRUE(SetCurrentDirectoryW(m_temp.Path().c_str()));
    {
        // The block ends the first UpdaterApi's lifetime before the second load.
        UpdaterApi api;
        EXPECT_EQ(LoadUpdaterApi(library, api), 0);
        EXPECT_FALSE(api.module);
    }
    // With the dependency beside the library, loading succeeds and a call reaches the recorder
    // through the loaded library.
    ASSERT_TRUE(CopyOwnBuild(L"tests/products/nkw/nkwdep.dll", m_updater.Path() + L"\\nkwdep.dll"));
    UpdaterApi api;
    ASSERT_EQ(LoadUpdaterApi(library, api), 1);
    EXPECT_EQ(api.PlatformUnregister()(L"X"), 0);
    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>{L"NKWAPI.dll PlatformUnregister \"X\""});
}

// A file of the product folder in use: written, then held open without sharing
// its deletion.
zivo::CHandle HoldInUse(const std::wstring& path) {
    // The file is opened with read and write sharing but without FILE_SHARE_DELETE, so any
    // deletion fails while the handle lives. The handle is invalid if the open fails.
    EXPECT_TRUE(force_test::WriteFile(path)) << testing::PrintToString(path);
    return zivo::CHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

TEST_F(ForceTest, LockedFileLeavesTheRestDeleted) {
    MakeProduct(0);
    const std::wstring folder = m_location + L"\\Server";
    ASSERT_TRUE(force_test::WriteFile(folder + L"\\logs\\today.log"));
    const std::wstring locked = folder + L"\\locked.dat";
    zivo::CHandle holder = HoldInUse(locked);
    ASSERT_TRUE(holder);

    CForceUninstaller remover;
    ASSERT_EQ(remover.SetProductInfo(kCode, 0, 0), 1);
    // A locked file does not fail the step: RemoveProgramFiles still returns 1.
    EXPECT_EQ(remover.RemoveProgramFiles(), 1);
    // The handle is closed before the checks, so the temporary folder can be removed later.
    holder.Reset();

    EXPECT_TRUE(Exists(locked));
    for (const wchar_t* gone : {L"\\TvService.exe", L"\\TvSelfSignCertUtil.exe", L"\\plugin", L"\\logs"})
        EXPECT_FALSE(Exists(folder + gone)) << testing::PrintToString(std::wstring(gone));
    const auto messages = m_temp.LogMessages();
    // Exactly one failed-delete line must end with the locked file's path, so no other entry
    // failed.
    const auto named = std::count_if(messages.begin(), messages.end(), [&](const std::wstring& m) {
        return m.find(L"[ForceUinst] ..DeleteFileEx.. delete failed (0x") == 0 &&
               m.size() > locked.size() && m.compare(m.size() - locked.size(), locked.size(), locked) == 0;
    });
    EXPECT_EQ(named, 1);
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] RemoveProgramFiles - DeleteFileEx bRC:1"));
}

// A network share of the prefix: Wine maps \\<server>\<share> to the folder
// dosdevices\unc\<server>\<share> of the prefix, which is made here.
class CPrefixShare {
public:
    CPrefixShare() {
        const std::wstring drive = zivo_test::UnixPath(L"C:\\");  // <prefix>/dosdevices/c:/
        const size_t cut = drive.rfind(L"/c:");
        EXPECT_NE(cut, std::wstring::npos) << "not running under Wine";
        // Outside Wine the folder stays empty, so the destructor removes nothing.
        if (cut == std::wstring::npos) return;
        m_hostFolder = L"Z:" + drive.substr(0, cut) + L"/unc/zivoserver";
        for (auto& c : m_hostFolder)
            if (c == L'/') c = L'\\';
        // The share folder must exist before the UNC path \\zivoserver\share can be opened.
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, (m_hostFolder + L"\\share").c_str(), nullptr), ERROR_SUCCESS);
    }
    ~CPrefixShare() {
        if (!m_hostFolder.empty()) zivo_test::RemoveTree(m_hostFolder);
    }
    CPrefixShare(const CPrefixShare&) = delete;
    CPrefixShare& operator=(const CPrefixShare&) = delete;
    // The UNC path that maps to the folder created in the constructor.
    static std::wstring Path() { return L"\\\\zivoserver\\share"; }

private:
    std::wstring m_hostFolder;
};

// A product on a network share with a file in use: the entries are deleted one by
// one through the share's own path, the file in use stays.
TEST_F(ForceTest, NetworkLocationWithLockedFile) {
    CPrefixShare share;
    const std::wstring location = CPrefixShare::Path() + L"\\Zivo";
    const std::wstring folder = location + L"\\Server";
    ASSERT_TRUE(force_test::WriteFile(folder + L"\\plugin\\filter.dat"));
    ASSERT_TRUE(force_test::WriteFile(folder + L"\\TvService.exe"));
    const std::wstring locked = folder + L"\\locked.dat";
    zivo::CHandle holder = HoldInUse(locked);
    ASSERT_TRUE(holder);

    // The entry holds a UNC location with one trailing backslash. SetProductInfo must keep the UNC
    // form and trim only the backslash.
    WriteUninstallEntry(kCode, kName.c_str(), (location + L"\\").c_str());
    WriteInstallerRecords(kProduct, KEY_WOW64_64KEY);
    CForceUninstaller remover;
    ASSERT_EQ(remover.SetProductInfo(kCode, 0, 0), 1);
    EXPECT_EQ(remover.m_strInstallLocation, location);
    EXPECT_EQ(remover.RemoveProgramFiles(), 1);
    holder.Reset();

    EXPECT_TRUE(Exists(locked));
    EXPECT_FALSE(Exists(folder + L"\\plugin"));
    EXPECT_FALSE(Exists(folder + L"\\TvService.exe"));
    const auto messages = m_temp.LogMessages();
    // The plugin folder is deleted as its own entry through the UNC path.
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] DeleteAllFile - DeleteFileEx (" + folder + L"\\plugin)"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] RemoveProgramFiles - DeleteFileEx bRC:1"));
}

// A host symbolic link to a folder elsewhere, which Wine shows with the reparse
// attribute but follows whatever a program does (so the removal cannot delete it
// as a link): in the product folder, further down, or as the product folder
// itself. The removal never enters it, leaves it, deletes what else it can and
// fails the step; nothing behind the link is touched, not even an empty folder.
TEST_F(ForceTest, LinkToAFolderElsewhereIsNeverEntered) {
    // product lists the files MakeProduct and the log file create. allOfIt lists the top entries
    // that must all go when the link sits directly in Server.
    const std::vector<std::wstring> product = {L"TvService.exe", L"TvSelfSignCertUtil.exe", L"plugin\\filter.dat",
                                               L"logs\\today.log"};
    const std::vector<std::wstring> allOfIt = {L"TvService.exe", L"TvSelfSignCertUtil.exe", L"plugin", L"logs"};
    enum class Behind { Files, Nothing, TheProduct };
    const struct {
        const char* what;
        const wchar_t* link;            // below the install location
        Behind behind;
        std::vector<std::wstring> gone;  // below the product folder
        // holder is the folder that must remain because it still holds the kept link. It is null
        // when the link is the product folder itself.
        const wchar_t* holder;          // the product's folder left holding the link
    } cases[] = {
        {"in the product folder", L"Server\\data", Behind::Files, allOfIt, L"Server"},
        {"to an empty folder", L"Server\\cache", Behind::Nothing, allOfIt, L"Server"},
        {"further down", L"Server\\plugin\\cache", Behind::Files,
         {L"TvService.exe", L"TvSelfSignCertUtil.exe", L"plugin\\filter.dat", L"logs"}, L"Server\\plugin"},
        // The service commands run from behind the link.
        {"the product folder itself", L"Server", Behind::TheProduct, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sandbox.Clear();
        m_calls.Clear();
        DeleteFileW(m_temp.LogPath().c_str());
        // Each case gets fresh install and target folders. m_location is pointed at the new folder
        // before MakeProduct writes the entry.
        const zivo_test::CTempDir install, elsewhere;
        m_location = install.Path();
        MakeProduct(0);
        const std::wstring server = m_location + L"\\Server";
        ASSERT_TRUE(force_test::WriteFile(server + L"\\logs\\today.log"));
        const std::wstring link = m_location + L"\\" + c.link, target = elsewhere.Path() + L"\\target";
        std::vector<std::wstring> behind;
        // In the last case Server is moved to the target, so the link stands in for the whole
        // product folder and the product files lie behind it.
        if (c.behind == Behind::TheProduct) {
            ASSERT_TRUE(MoveFileW(server.c_str(), target.c_str()));
            for (const auto& file : product) behind.push_back(target + L"\\" + file);
        }
        // Keep files behind the link show that nothing behind it is deleted. The empty-folder case
        // puts nothing there, so an empty target must survive too.
        if (c.behind != Behind::Nothing) behind.insert(behind.end(), {target + L"\\keep.txt", target + L"\\inner\\keep.txt"});
        // The target may already exist after the move, so ERROR_ALREADY_EXISTS is accepted.
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        for (const auto& file : behind)
            ASSERT_TRUE(Exists(file) || force_test::WriteFile(file)) << testing::PrintToString(file);
        ASSERT_TRUE(zivo_test::MakeUnixSymlink(target, link));
        // Makes sure that Wine shows the link with the reparse attribute, which this test depends
        // on.
        ASSERT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

        CForceUninstaller remover;
        UseChecker(remover);
        EXPECT_EQ(remover.ForceUninstall(kCode, 0), 0);
        EXPECT_TRUE(Exists(link));
        // The link is removed before the temporary folders are destroyed, so their cleanup cannot
        // follow it into the target.
        EXPECT_TRUE(zivo_test::RemoveUnixSymlink(link));  // before the temporary folders go

        EXPECT_TRUE(Exists(target));
        for (const auto& file : behind) EXPECT_TRUE(Exists(file)) << testing::PrintToString(file);
        for (const auto& entry : c.gone) EXPECT_FALSE(Exists(server + L"\\" + entry)) << testing::PrintToString(entry);
        if (c.holder != nullptr) {
            EXPECT_TRUE(Exists(m_location + L"\\" + c.holder));
        }
        // Five calls are -x, -u, ProductUnregister, PlatformUnregister and the uninstaller, as for
        // kind 0. Running from behind the link does not change them.
        EXPECT_EQ(m_calls.Lines().size(), 5u)  // the service and updater steps ran
            << testing::PrintToString(m_calls.Lines()) << testing::PrintToString(m_temp.LogMessages());
        ExpectStoppedAtKeptLink(m_temp.LogMessages(), link);
    }
}

// A display name that would lead out of the shell folders removes no shortcut:
// what lies where it points stays.
TEST_F(ForceTest, DisplayNameThatIsNoShortcutName) {
    // Each victim sits where one of the display names would lead if it were joined to a shell
    // folder.
    const std::vector<std::wstring> victims = {L"C:\\Victim.lnk", L"C:\\ProgramData\\Microsoft\\Victim.lnk"};
    // The destructor deletes the victims even when an assertion ends the test early.
    struct Cleanup {
        std::vector<std::wstring> files;
        ~Cleanup() {
            for (const auto& f : files) DeleteFileW(f.c_str());
        }
    } cleanup{victims};
    for (const auto& file : victims) ASSERT_TRUE(force_test::WriteFile(file)) << testing::PrintToString(file);

    // The names cover a relative climb, the parent name alone, an absolute path, and a climb
    // written with forward slashes.
    for (const wchar_t* name : {L"..\\..\\..\\..\\Victim", L"..", L"C:\\Victim", L"x/../../../../Victim"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        DeleteFileW(m_temp.LogPath().c_str());
        CForceUninstaller remover;
        remover.m_strDisplayName = name;
        // Refusing the name still counts as success for the shortcut step. GetShortcutPath itself
        // returns 0 for such a name.
        EXPECT_EQ(remover.RemoveShortcut(), 1);
        std::wstring path;
        EXPECT_EQ(remover.GetShortcutPath(CSIDL_DESKTOPDIRECTORY, path), 0);
        for (const auto& file : victims) EXPECT_TRUE(Exists(file)) << testing::PrintToString(file);
        const std::vector<std::wstring> expected = {
            L"[ForceUinst] RemoveShortcut - display name (" + std::wstring(name) +
            L") cannot name a shortcut, no shortcut removed"};
        // The log must hold only the refusal line, so no deletion was tried.
        EXPECT_EQ(m_temp.LogMessages(), expected);
    }
}

TEST_F(ForceTest, MissingProductFolderFailsTheStep) {
    MakeProduct(0);
    CForceUninstaller remover;
    // The second argument selects kind 1, whose subfolder is Server for Business, but
    // MakeProduct(0) created only Server.
    ASSERT_EQ(remover.SetProductInfo(kCode, 1, 0), 1);  // "Server for Business" was never made
    EXPECT_EQ(remover.RemoveProgramFiles(), 0);
    const std::wstring folder = m_location + L"\\Server for Business";
    const std::vector<std::wstring> expected = {
        L"[ForceUinst] RemoveProgramFiles - [" + folder + L"]",
        L"[ForceUinst] ..DeleteFileEx.. PathFile Not Exist (" + folder + L")",
        L"[ForceUinst] RemoveProgramFiles - DeleteFileEx bRC:0",
    };
    auto messages = m_temp.LogMessages();
    // Keeps only the last three messages, the ones the files step writes.
    messages.erase(messages.begin(), messages.end() - 3);
    EXPECT_EQ(messages, expected);
}

// Shortcuts in the real shell folders of the prefix; the user's desktop must be a
// folder of the prefix, not the link to the Unix home a fresh prefix has.
TEST_F(ForceTest, ShortcutsOfTheProductAndItsSiblings) {
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const DWORD attributes = GetFileAttributesW(desktop.c_str());
    // If the desktop is a link, the removal's link rules would apply, which would change what this
    // test checks.
    ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        << "the desktop folder is a link; the ctest fixture wine_plain_desktop turns it into a folder";
    const std::wstring menu = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantelo Remote";
    const std::wstring publicDesktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    // The product's menu and public-desktop shortcuts and two sibling names on the user desktop
    // must go. The product's own name on the user desktop, and the neighbour's shortcuts, must
    // stay.
    const std::vector<std::wstring> gone = {menu + L"\\" + kName + L".lnk", publicDesktop + L"\\" + kName + L".lnk",
                                            desktop + L"\\Vantelo Slate.lnk", desktop + L"\\Vantelo Podium.lnk"};
    const std::vector<std::wstring> kept = {menu + L"\\Nordwind Viewer.lnk", desktop + L"\\" + kName + L".lnk",
                                            publicDesktop + L"\\Nordwind Viewer.lnk"};
    // The destructor deletes every shortcut written and the menu folder, even when an assertion
    // ends the test early.
    struct Cleanup {
        std::vector<std::wstring> files;
        std::wstring menu;
        ~Cleanup() {
            for (const auto& f : files) DeleteFileW(f.c_str());
            RemoveDirectoryW(menu.c_str());
        }
    } cleanup{gone, menu};
    cleanup.files.insert(cleanup.files.end(), kept.begin(), kept.end());
    for (const auto& file : cleanup.files) ASSERT_TRUE(force_test::WriteFile(file)) << testing::PrintToString(file);

    CForceUninstaller remover;
    remover.m_strDisplayName = kName;
    EXPECT_EQ(remover.RemoveShortcut(), 1);
    for (const auto& file : gone) EXPECT_FALSE(Exists(file)) << testing::PrintToString(file);
    for (const auto& file : kept) EXPECT_TRUE(Exists(file)) << testing::PrintToString(file);
    const auto messages = m_temp.LogMessages();
    // The menu folder still holds the neighbour's shortcut, so its deletion is logged as not empty
    // and the step still succeeds.
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] ..DeleteFileEx.. Directory is not empty (" + menu + L")"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] ..RemoveShortcut.. shortcut removed!! (" + gone[2] + L")"));

    // Once the neighbour's shortcut is gone the folder goes with the product's.
    DeleteFileW(kept[0].c_str());
    ASSERT_TRUE(force_test::WriteFile(gone[0]));
    EXPECT_EQ(remover.RemoveShortcut(), 1);
    EXPECT_FALSE(Exists(menu));
    EXPECT_TRUE(Exists(kept[1]));
}

TEST_F(ForceTest, ServiceSetUpAfterInstall) {
    // The set-up kind runs the certificate tool with -g and then the service with -i and -r. It is
    // logged as TVS:3.
    MakeProduct(PRODUCT_KIND_INSTALLED);
    CForceUninstaller setUp;
    EXPECT_EQ(setUp.ExecuteProcess(kCode), 1);
    const std::vector<std::wstring> expected = {L"TvSelfSignCertUtil.exe -g", L"TvService.exe -i", L"TvService.exe -r"};
    EXPECT_EQ(m_calls.Lines(), expected);
    EXPECT_TRUE(Contains(m_temp.LogMessages(), L"[ForceUinst] ExecuteProcess - TVS:3 GUID:" + kCode));

    // Without an install location nothing is run.
    m_calls.Clear();
    // An empty location stops the set-up before any program runs, and the result is 0.
    checker_test::SetString(checker_test::kUninstallKey + L"\\" + kCode, L"InstallLocation", L"");
    CForceUninstaller again;
    EXPECT_EQ(again.ExecuteProcess(kCode), 0);
    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>());

    // A missing certificate tool does not keep the service from being set up.
    checker_test::SetString(checker_test::kUninstallKey + L"\\" + kCode, L"InstallLocation", m_location);
    DeleteFileW((m_location + L"\\Server\\TvSelfSignCertUtil.exe").c_str());
    CForceUninstaller third;
    EXPECT_EQ(third.ExecuteProcess(kCode), 1);
    EXPECT_EQ(m_calls.Lines(), std::vector<std::wstring>({L"TvService.exe -i", L"TvService.exe -r"}));
}

} // namespace
