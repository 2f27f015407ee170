// The launcher's own files in the temporary folder ("unpack.log" and the script's
// output): a second name of another file there is replaced, never written through.
// Wine makes hard links but no Windows links, so links are checked as a decision.
#include <gtest/gtest.h>

#include "launcher_test_env.h"
#include "file_owner.h"
#include "own_file.h"
#include "utility.h"

namespace {

using launcher_test::PathExists;
using launcher_test::WriteBytes;

TEST(OwnFileTest, OnlyAPlainFileWithOneNameIsOwn) {
    struct Case {
        DWORD attributes;
        DWORD links;
        bool own;
    };
    const Case cases[] = {
        {.attributes = FILE_ATTRIBUTE_NORMAL, .links = 1, .own = true},
        {.attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, .links = 1, .own = true},
        {.attributes = FILE_ATTRIBUTE_ARCHIVE, .links = 2, .own = false},  // a second name of another file
        // A symbolic link or junction.
        {.attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, .links = 1, .own = false},
        {.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, .links = 1, .own = false},
        {.attributes = FILE_ATTRIBUTE_DEVICE, .links = 1, .own = false},
        {.attributes = FILE_ATTRIBUTE_ARCHIVE, .links = 0, .own = false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::IsOwnPlainFile(c.attributes, c.links), c.own) << std::hex << c.attributes << " " << c.links;
}

void WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

TEST(OwnFileTest, SecondNamesAreReplacedAndPlainFilesKeptOrEmptied) {
    enum class Before { Missing, Plain, HardLink };
    struct Case {
        const char* what;
        Before before;
        ostrel::OwnFileMode mode;
        const char* expected;
    };
    const Case cases[] = {
        {.what = "missing, append", .before = Before::Missing, .mode = ostrel::OwnFileMode::Append, .expected = "new"},
        {.what = "plain, append", .before = Before::Plain, .mode = ostrel::OwnFileMode::Append, .expected = "old|new"},
        {.what = "plain, truncate", .before = Before::Plain, .mode = ostrel::OwnFileMode::Truncate, .expected = "new"},
        {.what = "hard link, append", .before = Before::HardLink, .mode = ostrel::OwnFileMode::Append,
         .expected = "new"},
        {.what = "hard link, truncate", .before = Before::HardLink, .mode = ostrel::OwnFileMode::Truncate,
         .expected = "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zivo_test::CTempDir temp;
        const std::wstring path = temp.Path() + L"\\unpack.log";
        const std::wstring victim = temp.Path() + L"\\victim.txt";
        WriteBytes(victim, std::string("victim"));
        if (c.before == Before::Plain) WriteBytes(path, std::string("old|"));
        if (c.before == Before::HardLink) {
            ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr));
        }
        {
            const zivo::CHandle file = ostrel::OpenOwnFile(path, c.mode);
            ASSERT_TRUE(file);
            WriteText(file.Get(), "new");
            EXPECT_EQ(zivo_test::ReadFileBytes(path), c.expected) << "readable while open";
        }
        EXPECT_EQ(zivo_test::ReadFileBytes(victim), "victim");
    }
}

TEST(OwnFileTest, LogIsNotWrittenThroughASecondName) {
    launcher_test::CPrivateTemp temp;
    const std::wstring victim = temp.Inputs() + L"\\victim.txt";
    WriteBytes(victim, std::string("victim"));
    ASSERT_TRUE(CreateHardLinkW(temp.LogPath().c_str(), victim.c_str(), nullptr));
    CUtility::WriteLog(L"[%s] one", L"Test::Tag");
    CUtility::WriteLog(L"[%s] two", L"Test::Tag");
    EXPECT_EQ(zivo_test::ReadFileBytes(victim), "victim");
    EXPECT_EQ(launcher_test::LogMessages(temp.LogPath()), (std::vector<std::wstring>{L"[Test::Tag] one", L"[Test::Tag] two"}));
}

} // namespace

namespace {

// Files that hold something are another account's, empty ones the launcher's: the
// owner query's stand-in (Wine has one account).
FileOwnerKind FilledFilesAreOthers(HANDLE file) {
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? FileOwnerKind::Other : FileOwnerKind::ProcessUser;
}

struct COwnerSeam {
    COwnerSeam() { SetFileOwnerQuery(FilledFilesAreOthers); }
    ~COwnerSeam() { SetFileOwnerQuery(nullptr); }
};

// A file a user made at the name first is never written into: replaced when the
// name can be had, and when the user holds it, the run writes a fresh name beside
// it, whose first line says so; the user's file keeps what it held.
TEST(OwnFileTest, AFileOfAnotherOwnerIsReplacedOrLeftForAFreshName) {
    struct Case {
        const char* what;
        bool held;
    };
    for (const Case& c : {Case{.what = "not held: replaced", .held = false}, Case{.what = "held: left", .held = true}}) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        WriteBytes(temp.LogPath(), std::string("the user's"));
        zivo::CHandle users;
        if (c.held)
            users.Reset(CreateFileW(temp.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        const COwnerSeam seam;
        CUtility::WriteLog(L"[%s] one", L"Test::Tag");
        CUtility::WriteLog(L"[%s] two", L"Test::Tag");
        CUtility::CloseLog();
        if (!c.held) {
            EXPECT_EQ(launcher_test::LogMessages(temp.LogPath()),
                      (std::vector<std::wstring>{L"[Test::Tag] one", L"[Test::Tag] two"}));
            continue;
        }
        EXPECT_EQ(zivo_test::ReadFileBytes(temp.LogPath()), "the user's");
        std::wstring sibling;
        for (const auto& name : zivo_test::FilesIn(temp.Path()))
            if (name != L"unpack.log") sibling = temp.Path() + L"\\" + name;
        ASSERT_FALSE(sibling.empty()) << "no log beside the user's";
        EXPECT_EQ(launcher_test::LogMessages(sibling),
                  (std::vector<std::wstring>{L"[CUtility::AppendLogLine] " + temp.LogPath() +
                                                 L" is not the launcher's own file, this run logs here:" + sibling,
                                             L"[Test::Tag] one", L"[Test::Tag] two"}));
    }
}

TEST(OwnFileTest, SiblingNameGoesBeforeTheLastExtension) {
    EXPECT_EQ(ostrel::SiblingName(L"C:\\T\\unpack.log", 4711, 0x1a2b), L"C:\\T\\unpack.4711-1a2b.log");
    EXPECT_EQ(ostrel::SiblingName(L"C:\\T\\unpack.log.txt", 7, 255), L"C:\\T\\unpack.log.7-ff.txt");
    EXPECT_EQ(ostrel::SiblingName(L"C:\\T.d\\log", 1, 2), L"C:\\T.d\\log.1-2");
}

} // namespace
