// The launcher's log in the temporary folder: what a user planted at its name or in
// place of the folder is never written through (the rule itself: common's
// own_file_test).
#include <gtest/gtest.h>

#include "launcher_test_env.h"
#include "file_owner.h"
#include "system_folders.h"
#include "utility.h"

namespace {

using launcher_test::PathExists;
using launcher_test::WriteBytes;

// The launcher's log lines in a log file, after the line with the given text.
std::vector<std::wstring> LinesFrom(const std::wstring& path, const std::wstring& first) {
    const std::vector<std::wstring> all = launcher_test::LogMessages(path);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].find(first) != std::wstring::npos) return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
    return {};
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

// A host link at the log's name (Windows resolves it as Wine does, when opened
// without the reparse flag) is left as it is, the file behind it untouched; the run
// logs beside it. A temporary folder that is itself a link gives way to the Windows
// folder's Temp, whose log says so.
TEST(OwnFileTest, LinksAtTheLogOrInPlaceOfTheTemporaryFolderAreNotFollowed) {
    {
        launcher_test::CPrivateTemp temp;
        const std::wstring victim = temp.Inputs() + L"\\victim.txt";
        WriteBytes(victim, std::string("victim"));
        ASSERT_TRUE(zivo_test::MakeUnixSymlink(victim, temp.LogPath()));
        CUtility::WriteLog(L"[%s] one", L"Test::Tag");
        CUtility::CloseLog();
        EXPECT_EQ(zivo_test::ReadFileBytes(victim), "victim");
        std::wstring sibling;
        for (const auto& name : zivo_test::FilesIn(temp.Path()))
            if (name != L"unpack.log") sibling = temp.Path() + L"\\" + name;
        EXPECT_EQ(launcher_test::LogMessages(sibling),
                  (std::vector<std::wstring>{L"[CUtility::AppendLogLine] " + temp.LogPath() +
                                                 L" is not the launcher's own file, this run logs here:" + sibling,
                                             L"[Test::Tag] one"}));
        zivo_test::RemoveUnixSymlink(temp.LogPath());
    }
    zivo_test::CTempDir real;
    const std::wstring link = real.Path() + L"-link";
    ASSERT_TRUE(zivo_test::MakeUnixSymlink(real.Path(), link));
    {
        const zivo_test::CEnvironmentValue tmp(L"TMP", link), temp(L"TEMP", link);
        const std::wstring unique = L"[Test::Tag] through a linked temporary folder " + std::to_wstring(GetTickCount64());
        CUtility::WriteLog(L"%s", unique.c_str());
        EXPECT_EQ(CUtility::GetLogPath(), GetWindowsFolder() + L"\\Temp\\unpack.log");
        CUtility::CloseLog();
        EXPECT_TRUE(zivo_test::FilesIn(real.Path()).empty());
        const std::vector<std::wstring> lines = LinesFrom(GetWindowsFolder() + L"\\Temp\\unpack.log", link + L"\\ is");
        EXPECT_EQ(lines, (std::vector<std::wstring>{L"[CUtility::AppendLogLine] " + link +
                                                        L"\\ is not the folder it names, this run logs here:" +
                                                        GetWindowsFolder() + L"\\Temp\\unpack.log",
                                                    unique}));
    }
    zivo_test::RemoveUnixSymlink(link);
}

} // namespace
