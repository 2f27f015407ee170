// The programs' own files in a folder others may write to. Wine makes hard links and
// host links (which it resolves while opening, as Windows resolves a link opened
// without the reparse flag) but no Windows links, so those are checked as a
// decision; everything else is planted for real.
#include <gtest/gtest.h>

#include "file_owner.h"
#include "handles.h"
#include "log_folder.h"
#include "own_file.h"
#include "test_env.h"

namespace {

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    const zivo::CHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

void WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// A host link that goes with the scope, before the folder it lies in is removed
// (the shell's tree removal would follow it).
class CHostLink {
public:
    CHostLink() = default;
    CHostLink(const std::wstring& target, const std::wstring& link) { Make(target, link); }
    ~CHostLink() {
        if (!m_link.empty()) zivo_test::RemoveUnixSymlink(m_link);
    }
    bool Make(const std::wstring& target, const std::wstring& link) {
        if (!zivo_test::MakeUnixSymlink(target, link)) return false;
        m_link = link;
        return true;
    }
    explicit operator bool() const { return !m_link.empty(); }
private:
    std::wstring m_link;
};

TEST(OwnFile, WhatIsFoundAtANameIsJudged) {
    struct Case {
        DWORD attributes;
        DWORD links;
        FileOwnerKind owner;
        bool atPlace;
        zivo::FoundName expected;
    };
    using zivo::FoundName;
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 1, FileOwnerKind::System, true, FoundName::Own},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1, FileOwnerKind::Administrators, true, FoundName::Own},
        {FILE_ATTRIBUTE_ARCHIVE, 1, FileOwnerKind::ProcessUser, true, FoundName::Own},
        {FILE_ATTRIBUTE_ARCHIVE, 2, FileOwnerKind::System, true, FoundName::Replace},  // a second name of another file
        {FILE_ATTRIBUTE_ARCHIVE, 0, FileOwnerKind::System, true, FoundName::Replace},
        // A Windows link opened as itself: removing it removes the link only.
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, FileOwnerKind::System, true, FoundName::Replace},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, FileOwnerKind::System, true, FoundName::Replace},
        {FILE_ATTRIBUTE_DIRECTORY, 1, FileOwnerKind::System, true, FoundName::Replace},
        {FILE_ATTRIBUTE_DEVICE, 1, FileOwnerKind::System, true, FoundName::Replace},
        {FILE_ATTRIBUTE_ARCHIVE, 1, FileOwnerKind::Other, true, FoundName::Replace},  // a user made it first
        {FILE_ATTRIBUTE_ARCHIVE, 1, FileOwnerKind::Unknown, true, FoundName::Replace},
        // The name led elsewhere: deleting anything through it could reach the victim.
        {FILE_ATTRIBUTE_ARCHIVE, 1, FileOwnerKind::System, false, FoundName::Avoid},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 2, FileOwnerKind::Other, false, FoundName::Avoid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zivo::JudgeFoundName(c.attributes, c.links, c.owner, c.atPlace), c.expected)
            << std::hex << c.attributes << " " << c.links << " " << static_cast<int>(c.owner) << " " << c.atPlace;
}

TEST(OwnFile, SamePlaceIgnoresOnlyCasePrefixAndOneTrailingBackslash) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\Windows\\Temp\\", L"\\\\?\\C:\\windows\\temp", true},
        {L"C:\\T\\Vetra.log", L"\\\\?\\c:\\t\\VETRA.LOG", true},
        {L"\\\\srv\\share\\t", L"\\\\?\\UNC\\srv\\share\\t\\", true},
        {L"C:\\T\\a", L"C:\\T\\ab", false},
        {L"C:\\T\\a", L"D:\\T\\a", false},
        {L"\\\\srv\\share", L"\\\\?\\srv\\share", false},
        {L"C:\\T\\\\", L"C:\\T", false},  // only one trailing backslash goes
        {L"", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zivo::SamePlace(c.a, c.b), c.same) << testing::PrintToString(std::wstring(c.a)) << " "
                                                     << testing::PrintToString(std::wstring(c.b));
}

// Files that hold something are another account's, empty ones the program's: the
// owner query's stand-in (Wine has one account).
FileOwnerKind FilledFilesAreOthers(HANDLE file) {
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? FileOwnerKind::Other : FileOwnerKind::ProcessUser;
}

struct COwnerSeam {
    explicit COwnerSeam(bool on) {
        if (on) SetFileOwnerQuery(FilledFilesAreOthers);
    }
    ~COwnerSeam() { SetFileOwnerQuery(nullptr); }
};

// One table for what a user can plant at the name: what the program writes to
// ("name": the name itself; "sibling": a fresh name beside it), what the name holds
// afterwards, and that the victim elsewhere is never touched.
TEST(OwnFile, WhatAUserPlantsAtTheNameIsNeverWrittenThroughOrDeletedBehind) {
    enum class Planted { Nothing, OwnFile, HardLink, HostLink, EmptyFolder, FullFolder, UsersFile, UsersHeldFile };
    struct Case {
        const char* what;
        Planted planted;
        bool truncate;
        const char* written;   // "name" or "sibling"
        const char* nameHolds; // the name's bytes afterwards (nullptr: not a readable file)
    };
    const Case cases[] = {
        {"nothing", Planted::Nothing, false, "name", "new"},
        {"own file, appended", Planted::OwnFile, false, "name", "old|new"},
        {"own file, emptied", Planted::OwnFile, true, "name", "new"},
        {"hard link of the victim", Planted::HardLink, false, "name", "new"},
        {"host link to the victim", Planted::HostLink, false, "sibling", "victim"},
        {"host link to the victim, emptying", Planted::HostLink, true, "sibling", "victim"},
        {"empty folder", Planted::EmptyFolder, false, "name", "new"},
        {"folder with a file", Planted::FullFolder, false, "sibling", nullptr},
        {"a user's file", Planted::UsersFile, false, "name", "new"},
        {"a user's file the user holds", Planted::UsersHeldFile, true, "sibling", "the user's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zivo_test::CTempDir temp;
        const std::wstring folder = temp.Path() + L"\\logs";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring name = folder + L"\\unpack.log";
        const std::wstring victim = temp.Path() + L"\\victim.txt";
        WriteBytes(victim, "victim");
        zivo::CHandle users;
        CHostLink link;
        switch (c.planted) {
            case Planted::Nothing: break;
            case Planted::OwnFile: WriteBytes(name, "old|"); break;
            case Planted::HardLink: ASSERT_TRUE(CreateHardLinkW(name.c_str(), victim.c_str(), nullptr)); break;
            case Planted::HostLink: ASSERT_TRUE(link.Make(victim, name)); break;
            case Planted::EmptyFolder: ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr)); break;
            case Planted::FullFolder:
                ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
                WriteBytes(name + L"\\inside.txt", "inside");
                break;
            case Planted::UsersFile: WriteBytes(name, "the user's"); break;
            case Planted::UsersHeldFile:
                WriteBytes(name, "the user's");
                users.Reset(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
                ASSERT_TRUE(users);
                break;
        }
        const COwnerSeam seam(c.planted == Planted::UsersFile || c.planted == Planted::UsersHeldFile);
        const zivo::CHandle hFolder(zivo::OpenOwnFolder(folder.c_str()));
        ASSERT_TRUE(hFolder) << GetLastError();
        std::wstring used;
        {
            const zivo::CHandle file = zivo::OpenOwnFileOrSibling(
                hFolder.Get(), L"unpack.log", {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, c.truncate},
                &used);
            ASSERT_TRUE(file);
            WriteText(file.Get(), "new");
        }
        EXPECT_EQ(zivo_test::ReadFileBytes(victim), "victim");
        if (std::string(c.written) == "name") {
            EXPECT_EQ(used, L"unpack.log");
        } else {
            EXPECT_NE(used, L"unpack.log");
            EXPECT_EQ(zivo_test::ReadFileBytes(folder + L"\\" + used), "new");
        }
        if (c.nameHolds != nullptr) {
            EXPECT_EQ(zivo_test::ReadFileBytes(name), c.nameHolds);
        }
        if (c.planted == Planted::FullFolder) {
            EXPECT_EQ(zivo_test::ReadFileBytes(name + L"\\inside.txt"), "inside");
        }
    }
}

// The folder itself: a host link to another folder, or a path through one, is not
// the folder it names; the plain folder is, in any letter case and with or without
// its last backslash.
TEST(OwnFile, AFolderIsOnlyHeldWhenItIsTheFolderItNames) {
    zivo_test::CTempDir temp;
    const std::wstring real = temp.Path() + L"\\real";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    const CHostLink link(real, temp.Path() + L"\\link"), up(temp.Path(), real + L"\\up");
    ASSERT_TRUE(link && up);
    struct Case {
        std::wstring path;
        bool held;
    };
    const Case cases[] = {
        {real, true},
        {real + L"\\", true},
        {temp.Path() + L"\\REAL\\", true},
        {temp.Path() + L"\\link\\", false},
        {real + L"\\up\\real", false},
        {temp.Path() + L"\\missing\\", false},
        {L"relative\\", false},
    };
    for (const auto& c : cases) {
        const zivo::CHandle folder(zivo::OpenOwnFolder(c.path.c_str()));
        EXPECT_EQ(static_cast<bool>(folder), c.held) << testing::PrintToString(c.path);
    }
}

// A temporary folder that is a link gives way to the Windows folder's Temp, and the
// refusal is kept for the log to say; a missing one keeps its path (its files then
// cannot be opened, as before).
TEST(OwnFile, LogFolderLeavesALinkedTemporaryFolderForTheWindowsTemp) {
    zivo_test::CTempDir temp;
    const std::wstring real = temp.Path() + L"\\real\\", fallback = temp.Path() + L"\\windows-temp\\";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(fallback.c_str(), nullptr));
    const CHostLink made(real, temp.Path() + L"\\link");
    ASSERT_TRUE(made);
    const std::wstring link = temp.Path() + L"\\link\\", missing = temp.Path() + L"\\missing\\";
    struct Case {
        std::wstring tempFolder;
        std::wstring path;
        bool held;
        std::wstring refused;
    };
    const Case cases[] = {
        {real, real, true, L""},
        {link, fallback, true, link},
        {L"", fallback, true, L""},
        {missing, missing, false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tempFolder));
        const zivo::SLogFolder folder = zivo::OpenLogFolderFrom(c.tempFolder, fallback);
        EXPECT_EQ(folder.path, c.path);
        EXPECT_EQ(static_cast<bool>(folder.handle), c.held);
        EXPECT_EQ(folder.refused, c.refused);
    }
}

// Deleting goes through a handle on the program's own file only: a host link at the
// name to a large victim leaves the victim, a second name is not deleted either.
TEST(OwnFile, DeletingReachesOnlyTheProgramsOwnFile) {
    enum class Planted { OwnLarge, OwnSmall, HostLinkToLarge, HardLinkToLarge };
    struct Case {
        const char* what;
        Planted planted;
        bool deleted;
    };
    const Case cases[] = {
        {"own, over the limit", Planted::OwnLarge, true},
        {"own, within the limit", Planted::OwnSmall, false},
        {"host link to a large victim", Planted::HostLinkToLarge, false},
        {"second name of a large victim", Planted::HardLinkToLarge, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zivo_test::CTempDir temp;
        const std::wstring folder = temp.Path() + L"\\logs", name = folder + L"\\Vetra.log";
        const std::wstring victim = temp.Path() + L"\\victim.bin";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        WriteBytes(victim, std::string(64, 'v'));
        CHostLink link;
        switch (c.planted) {
            case Planted::OwnLarge: WriteBytes(name, std::string(64, 'o')); break;
            case Planted::OwnSmall: WriteBytes(name, "o"); break;
            case Planted::HostLinkToLarge: ASSERT_TRUE(link.Make(victim, name)); break;
            case Planted::HardLinkToLarge: ASSERT_TRUE(CreateHardLinkW(name.c_str(), victim.c_str(), nullptr)); break;
        }
        const zivo::CHandle hFolder(zivo::OpenOwnFolder(folder.c_str()));
        ASSERT_TRUE(hFolder);
        EXPECT_EQ(zivo::DeleteOwnFileIf(hFolder.Get(), L"Vetra.log", [](ULONGLONG size) { return size > 32; }),
                  c.deleted);
        EXPECT_EQ(GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES, c.deleted);
        EXPECT_EQ(zivo_test::ReadFileBytes(victim), std::string(64, 'v'));
    }
}

TEST(OwnFile, OnlyNamesDirectlyInTheFolderAreOpened) {
    zivo_test::CTempDir temp;
    const zivo::CHandle hFolder(zivo::OpenOwnFolder(temp.Path().c_str()));
    ASSERT_TRUE(hFolder);
    for (const wchar_t* name : {L"", L".", L"..", L"..\\x.log", L"sub\\x.log", L"a/b", L"C:x"}) {
        const zivo::CHandle file(zivo::OpenOwnFileIn(hFolder.Get(), name, {GENERIC_WRITE, 0, false}));
        EXPECT_FALSE(file) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    }
}

// A counting random source: each draw gives the next number, so a test knows the
// names a run will try and can take them first.
uint64_t g_nextDraw = 0;
bool CountingBytes(uint8_t* pBytes, size_t cb) {
    for (size_t i = cb; i-- > 0;) pBytes[i] = static_cast<uint8_t>(g_nextDraw >> (8 * (cb - 1 - i)));
    ++g_nextDraw;
    return true;
}
bool NoBytes(uint8_t*, size_t) { return false; }

struct CSiblingSource {
    explicit CSiblingSource(zivo::RandomFill pfn) { zivo::SetSiblingRandomSource(pfn); }
    ~CSiblingSource() { zivo::SetSiblingRandomSource(nullptr); }
};

// A fresh name is only ever one nobody made: taken names are passed over, and when
// every name the run draws is taken, or no random bytes can be had, no file is made
// and the last error says why.
TEST(OwnFile, ASiblingIsMadeOnlyUnderADrawnNameNobodyTook) {
    struct Case {
        const char* what;
        zivo::RandomFill source;
        int taken;          // the first draws' names made beforehand
        int madeAtDraw;     // -1: none made
        DWORD lastError;    // when none was made
    };
    const Case cases[] = {
        {"the first draw is free", CountingBytes, 0, 0, 0},
        {"all but the last draw taken", CountingBytes, zivo::kSiblingTries - 1, zivo::kSiblingTries - 1, 0},
        {"every draw taken", CountingBytes, zivo::kSiblingTries, -1, ERROR_ALREADY_EXISTS},
        {"no random bytes", NoBytes, 0, -1, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zivo_test::CTempDir temp;
        const zivo::CHandle hFolder(zivo::OpenOwnFolder(temp.Path().c_str()));
        ASSERT_TRUE(hFolder);
        const CSiblingSource source(c.source);
        auto drawn = [](int n) {
            uint8_t bytes[zivo::kSiblingRandomBytes] = {};
            g_nextDraw = static_cast<uint64_t>(n);
            CountingBytes(bytes, sizeof(bytes));
            return zivo::SiblingName(L"Vetra.plan.json", GetCurrentProcessId(), bytes);
        };
        for (int i = 0; i < c.taken; ++i) WriteBytes(temp.Path() + L"\\" + drawn(i), "the user's");
        g_nextDraw = 0;
        std::wstring used;
        const zivo::CHandle file =
            zivo::CreateSiblingOf(hFolder.Get(), L"Vetra.plan.json", {GENERIC_WRITE, FILE_SHARE_READ, true}, &used);
        const DWORD dwError = GetLastError();
        if (c.madeAtDraw >= 0) {
            ASSERT_TRUE(file);
            EXPECT_EQ(used, drawn(c.madeAtDraw));
        } else {
            EXPECT_FALSE(file);
            EXPECT_EQ(used, L"");
            EXPECT_EQ(dwError, c.lastError);
        }
        for (int i = 0; i < c.taken; ++i) EXPECT_EQ(zivo_test::ReadFileBytes(temp.Path() + L"\\" + drawn(i)), "the user's");
        EXPECT_EQ(GetFileAttributesW((temp.Path() + L"\\Vetra.plan.json").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
