// Folder deletion around links. Wine cannot create junctions or mount points, so
// these tests put a stand-in reparse probe in front of the deletion code: it names
// which paths count as links and with which tag. The folders behind them are real.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <map>

#include "launcher_test_env.h"
#include "private_folder.h"
#include "reparse_probe.h"
#include "utility.h"

namespace {

using launcher_test::PathExists;
using launcher_test::WriteBytes;

// A tag other than IO_REPARSE_TAG_MOUNT_POINT, used to show that only mount points get the
// ProgramData guard.
constexpr DWORD kSymlinkTag = 0xA000000C;

// Answers from m_links alone and never looks at the disk. Keys are compared exactly, so a path
// written with a trailing backslash does not match its key.
class CStandInProbe : public CReparseProbe {
public:
    std::map<std::wstring, DWORD> m_links;  // path without trailing backslash → tag

    BOOL IsReparsePoint(const std::wstring& path) const override { return m_links.count(path) != 0; }
    // For a path not in the map, it returns FALSE and leaves *tag unchanged.
    BOOL ReadReparseTag(const std::wstring& path, DWORD* tag) const override {
        const auto link = m_links.find(path);
        if (link == m_links.end()) return FALSE;
        *tag = link->second;
        return TRUE;
    }
};

class DirTreeTest : public testing::Test {
protected:
    // The probe is set before the test body runs. The destructor body runs before m_probe is
    // destroyed, so CUtility never keeps a pointer to a destroyed probe.
    DirTreeTest() { CUtility::SetReparseProbe(&m_probe); }
    ~DirTreeTest() override { CUtility::SetReparseProbe(nullptr); }

    // CreateDirectoryW makes one level only, so callers create "tree" before "tree\\sub". A
    // failure is reported with EXPECT, and the path is still returned.
    std::wstring MakeDir(const std::wstring& relative) {
        const std::wstring path = m_temp.Path() + L"\\" + relative;
        EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << "cannot create the test folder";
        return path;
    }

    zivo_test::CTempDir m_temp;
    CStandInProbe m_probe;
};

TEST_F(DirTreeTest, LinkInsideTheTreeIsRemovedAsALinkNotEntered) {
    const std::wstring tree = MakeDir(L"tree");
    MakeDir(L"tree\\sub");
    const std::wstring link = MakeDir(L"tree\\link");
    WriteBytes(tree + L"\\a.txt", std::string("a"));
    WriteBytes(tree + L"\\sub\\b.txt", std::string("b"));
    WriteBytes(link + L"\\target-content.txt", std::string("kept"));
    // The map key has no trailing backslash, while DeleteDirTree is given the tree path with one.
    m_probe.m_links[link] = IO_REPARSE_TAG_MOUNT_POINT;

    // The plain file and sub must be gone, but the file inside the link must stay. This shows the
    // link was removed as a link and not entered.
    CUtility::DeleteDirTree(tree + L"\\");
    EXPECT_FALSE(PathExists(tree + L"\\a.txt"));
    EXPECT_FALSE(PathExists(tree + L"\\sub"));
    // A real junction would be gone now; the stand-in is a full folder, which the
    // removal of the link leaves as it is.
    EXPECT_EQ(zivo_test::ReadFileBytes(link + L"\\target-content.txt"), "kept");
}

TEST_F(DirTreeTest, TreeThatIsItselfALinkIsNotEntered) {
    const std::wstring tree = MakeDir(L"unpack");
    WriteBytes(tree + L"\\target-content.txt", std::string("kept"));
    // With the tree's root itself listed as a link, nothing inside it may be deleted.
    m_probe.m_links[tree] = kSymlinkTag;
    CUtility::DeleteDirTree(tree + L"\\");
    EXPECT_EQ(zivo_test::ReadFileBytes(tree + L"\\target-content.txt"), "kept");
}

TEST_F(DirTreeTest, MountPointUnderProgramDataIsNeitherDeletedNorRemoved) {
    MakeDir(L"ProgramData");
    MakeDir(L"Other");
    struct Case {
        const wchar_t* relative;
        DWORD tag;
        bool removed;
    };
    const Case cases[] = {
        {.relative = L"ProgramData\\mounted", .tag = IO_REPARSE_TAG_MOUNT_POINT, .removed = false},
        {.relative = L"ProgramData\\symlink", .tag = kSymlinkTag, .removed = true},
        {.relative = L"ProgramData\\plain", .tag = 0, .removed = true},
        // Only paths with "ProgramData" in them are guarded.
        {.relative = L"Other\\mounted", .tag = IO_REPARSE_TAG_MOUNT_POINT, .removed = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.relative)));
        // Each case makes a folder and a sibling file named folder + ".txt", and both get the
        // case's tag.
        const std::wstring folder = MakeDir(c.relative);
        const std::wstring file = folder + L".txt";
        WriteBytes(file, std::string("f"));
        if (c.tag != 0) {
            m_probe.m_links[folder] = c.tag;
            m_probe.m_links[file] = c.tag;
        }
        // By these cases, IsMountPoint is true only for a mount-point tag under a path containing
        // "ProgramData". Only such paths are refused by SafeRemoveDir and SafeDeleteFile, and left
        // in place.
        EXPECT_EQ(CUtility::IsMountPoint(folder), !c.removed);
        EXPECT_EQ(CUtility::SafeRemoveDir(folder), c.removed ? TRUE : FALSE);
        EXPECT_EQ(CUtility::SafeDeleteFile(file), c.removed ? TRUE : FALSE);
        EXPECT_EQ(PathExists(folder), !c.removed);
        EXPECT_EQ(PathExists(file), !c.removed);
    }
}

// A path that is not there counts as already deleted, so both calls return TRUE.
TEST_F(DirTreeTest, MissingPathsCountAsDeleted) {
    EXPECT_TRUE(CUtility::SafeDeleteFile(m_temp.Path() + L"\\missing.txt"));
    EXPECT_TRUE(CUtility::SafeRemoveDir(m_temp.Path() + L"\\missing"));
}

// The base probe asks the real file system: an ordinary folder is not a reparse point and has no
// tag to read.
TEST(ReparseProbeTest, SystemProbeSeesPlainFoldersAsPlain) {
    zivo_test::CTempDir temp;
    const CReparseProbe probe;
    DWORD tag = 0;
    EXPECT_FALSE(probe.IsReparsePoint(temp.Path()));
    EXPECT_FALSE(probe.ReadReparseTag(temp.Path(), &tag));
}

TEST(PathLevelsTest, CutsOneBackslashPartPerLevel) {
    struct Case {
        const wchar_t* path;
        int levels;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {.path = L"C:\\Temp\\unpack", .levels = 1, .expected = L"C:\\Temp"},
        {.path = L"C:\\Temp\\unpack", .levels = 2, .expected = L"C:"},
        {.path = L"C:\\Temp\\unpack", .levels = 3, .expected = L"C:"},
        {.path = L"unpack", .levels = 1, .expected = L"unpack"},
        {.path = L"C:\\Temp\\", .levels = 1, .expected = L"C:\\Temp"},
    };
    for (const auto& c : cases) {
        std::wstring path = c.path;
        CUtility::RemovePathLevels(path, c.levels);
        EXPECT_EQ(path, c.expected) << testing::PrintToString(std::wstring(c.path)) << " by " << c.levels;
    }
}

TEST(PrivateFolderTest, OnlyAdministratorsAndSystemWithoutInheritedRights) {
    // Wine keeps no descriptor on folders, so the one the launcher passes is read here.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The SDDL string itself is checked. It must give a protected DACL, so no rights are inherited
    // from the parent, with exactly two allow entries.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(ostrel::kPrivateFolderSddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    ASSERT_EQ(dacl->AceCount, 2);
    const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
    // Order matters: entry 0 must be Administrators and entry 1 Local System. Each grants full
    // file access and is inherited by files and subfolders.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
        EXPECT_TRUE(IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), expected[i]));
    }
    LocalFree(descriptor);
}

TEST(PrivateFolderTest, CreatesOnlyAFolderThatIsNotThereYet) {
    zivo_test::CTempDir temp;
    const std::wstring folder = temp.Path() + L"\\unpack";
    EXPECT_TRUE(ostrel::CreatePrivateFolder(folder));
    EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // A second call on the now-existing folder fails, so an existing folder is never reused.
    EXPECT_FALSE(ostrel::CreatePrivateFolder(folder));
}

} // namespace
