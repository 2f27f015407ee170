// The archive reader in this process, on packages made by ostrel-pack and on
// hand-made ones no correct builder writes. TMP points into a private folder, so
// "unpack.log" lands there, and so do the working folders this process makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include "fake_package.h"
#include "folder_handle.h"
#include "handles.h"
#include "launcher_test_env.h"
#include "notice_box.h"
#include "unpack.h"
#include "unpack_folder.h"
#include "utility.h"
#include "working_folder_place.h"

namespace {

using launcher_test::LogMessages;
using launcher_test::PathExists;
using pack_test::Bytes;
using pack_test::CPackageBytes;

// Both are matched exactly. The caption is the title WaitForDialog looks for. The text is compared
// both with the box's controls and with the last log line.
const wchar_t kCaption[] = L"Vantelo\u00ae Zivozaro";
const wchar_t kNoDiskSpace[] = L"There is not enough disk space to install .";

// Copies the characters without a terminating NUL, so "x" becomes exactly one byte of entry data.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every file below root, as paths relative to it.
void ListTree(const std::wstring& root, const std::wstring& prefix, std::set<std::wstring>& files) {
    // Zero-initialised so that cFileName is empty should the search fail before filling it.
    WIN32_FIND_DATAW data = {};
    // The "\*" pattern lists every entry of root. A root that does not exist returns
    // INVALID_HANDLE_VALUE, and the set is then left unchanged.
    HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // Skipping "." and ".." keeps the recursion from running into the folder itself or its
        // parent.
        if (name == L"." || name == L"..") continue;
        // A subfolder is walked with the prefix extended by its name and a backslash. So a file
        // two levels down is recorded as "old\planted.dll", relative to the first root.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListTree(root + L"\\" + name, prefix + name + L"\\", files);
        else
            files.insert(prefix + name);
    } while (FindNextFileW(find, &data));
    // Closed only after the last FindNextFileW has failed, so the search handle lives for the
    // whole walk.
    FindClose(find);
}

// Returns a sorted set, so comparisons with expected sets ignore the order in which the search
// reports files.
std::set<std::wstring> FilesBelow(const std::wstring& root) {
    std::set<std::wstring> files;
    ListTree(root, L"", files);
    return files;
}

// regex_match must cover the whole message, so every pattern given here has to describe a complete
// log line, usually ending in ".*" or ".+".
bool AnyMatches(const std::vector<std::wstring>& messages, const std::wstring& pattern) {
    const std::wregex form(pattern);
    for (const auto& m : messages)
        if (std::regex_match(m, form)) return true;
    return false;
}

// Each test gets its own private temporary folder. The package, the working folder and the log all
// sit inside it, and everything is discarded when the fixture is destroyed.
class UnpackTest : public testing::Test {
protected:
    // Always writes to the same inputs\package.exe, so a second call in one test replaces the
    // package written by the first.
    std::wstring Package(const Bytes& bytes) {
        const std::wstring path = m_temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(path, bytes);
        return path;
    }
    // UnpackDir has no trailing backslash, so one is inserted before the entry name.
    std::wstring Unpacked(const std::wstring& name) const { return m_temp.UnpackDir() + L"\\" + name; }
    std::string ReadUnpacked(const std::wstring& name) const { return zivo_test::ReadFileBytes(Unpacked(name)); }
    // Reads the log afresh on each call. A test that unpacks several times therefore sees every
    // earlier line too.
    std::vector<std::wstring> Messages() const { return LogMessages(m_temp.LogPath()); }

    // Lives as long as the fixture, so the TMP redirection holds for every call a test makes.
    launcher_test::CPrivateTemp m_temp;
};

// Uses the real builder rather than the hand-made byte builder, and checks the whole log line by
// line as regular expressions.
TEST_F(UnpackTest, ExtractsEveryEntryOfABuiltPackageAndLogsEachStep) {
    struct Input {
        std::wstring name;
        std::string data;
    };
    // The copy-block-plus-1000 entry spans more than one copy block and ends partway through one.
    // The empty entry has no data at all, so the copy loop must handle both edges.
    const Input inputs[] = {
        {.name = L"run.bat", .data = "launch_probe.exe"},
        {.name = L"empty.txt", .data = ""},
        {.name = L"blocks.bin", .data = launcher_test::Pattern(2048, 1)},  // ends on a block boundary
        {.name = L"setup.msi", .data = launcher_test::Pattern(ostrel::kCopyBlockBytes + 1000, 2)},
        {.name = L"uninst.iss", .data = "[Response]\r\n"},
    };
    std::vector<std::wstring> files;
    for (const auto& input : inputs) {
        files.push_back(m_temp.Inputs() + L"\\" + input.name);
        launcher_test::WriteBytes(files.back(), input.data);
    }
    const std::wstring package = m_temp.Inputs() + L"\\package.exe";
    // ASSERT stops the test here, because without a built package every later check would fail for
    // an unrelated reason.
    ASSERT_TRUE(launcher_test::BuildPackage(package, files));

    CUnPack unpack(package);
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_TRUE(unpack.IsUnPackDirReady());
    // The folder name handed out always ends in a backslash, so callers append file names
    // directly.
    EXPECT_EQ(unpack.GetUnPackDir(), m_temp.UnpackDir() + L"\\");
    for (const auto& input : inputs) EXPECT_EQ(ReadUnpacked(input.name), input.data) << input.name;

    // The archive begins right after the launcher image in a built package, so the header offset
    // logged equals the image's size in bytes.
    const auto image = zivo_test::ReadFileBytes(launcher_test::LauncherImage());
    // These are regular expressions, so each backslash of the package path is doubled before it is
    // matched literally.
    std::vector<std::wstring> expected = {
        L"\\[CUnPack::FindHeader\\] Name:" + std::regex_replace(package, std::wregex(LR"(\\)"), L"\\\\"),
        L"\\[CUnPack::FindHeader\\] Sign Size:0",
        L"\\[CUnPack::FindHeader\\] Header offset:" + std::to_wstring(image.size()),
    };
    // The working folder is escaped the same way, and the entry name's dots are escaped next.
    const std::wstring dir = std::regex_replace(m_temp.UnpackDir(), std::wregex(LR"(\\)"), L"\\\\");
    int i = 0;
    for (const auto& input : inputs) {
        ++i;
        const std::wstring size = std::to_wstring(input.data.size());
        // Example: "run.bat" becomes run\.bat, so the dot matches only a dot and not any
        // character.
        const std::wstring target = dir + L"\\\\" + std::regex_replace(input.name, std::wregex(L"\\."), L"\\.");
        // Three lines per entry, with i counted from 1. For empty.txt that gives FreeSpace with
        // any digits and FileSize:0, then "(2/5)UnPack file name:<dir>\empty.txt (0)", then
        // "UnPack count:2 len:0 File:...". The first line has two spaces after the tag.
        expected.push_back(L"\\[CUnPack::UnPackFiles\\]  FreeSpace:\\d+ FileSize:" + size);
        expected.push_back(L"\\[CUnPack::UnPackFiles\\] \\(" + std::to_wstring(i) + L"/5\\)UnPack file name:" +
                           target + L" \\(" + size + L"\\)");
        expected.push_back(L"\\[CUnPack::UnPackFiles\\] UnPack count:" + std::to_wstring(i) + L" len:" + size +
                           L" File:" + target);
    }
    expected.push_back(L"\\[CUnPack::UnPackFiles\\] UnPack total 5 files\\.");
    const auto messages = Messages();
    // The count is checked with ASSERT before the loop indexes messages by the positions of
    // expected.
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n)
        EXPECT_TRUE(std::regex_match(messages[n], std::wregex(expected[n]))) << testing::PrintToString(messages[n]);
}

// One packaging shape. magic picks a PE32 or PE32+ fake image, certSize bytes of certificate are
// appended behind the trailer, and padding asks the builder for its padding step.
struct LayoutCase {
    const char* what;
    uint16_t magic;
    uint32_t certSize;  // 0: unsigned
    bool padding;
};

TEST_F(UnpackTest, PaddingAndSignatureDoNotChangeWhatIsExtracted) {
    const LayoutCase cases[] = {
        {.what = "PE32, padding", .magic = ostrel::kPe32Magic, .certSize = 0, .padding = true},
        {.what = "PE32, no padding", .magic = ostrel::kPe32Magic, .certSize = 0, .padding = false},
        {.what = "PE32, signed", .magic = ostrel::kPe32Magic, .certSize = 1528, .padding = true},
        {.what = "PE32+, signed", .magic = ostrel::kPe32PlusMagic, .certSize = 1528, .padding = true},
        {.what = "PE32+, signed, no padding", .magic = ostrel::kPe32PlusMagic, .certSize = 1528, .padding = false},
    };
    // Built once and reused by every case, so any difference in what is extracted can come only
    // from the layout.
    const Bytes a = ToBytes("first entry"), b = pack_test::Filled(3001, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh private folder per case gives each case its own log. messages[1] is then always
        // the Sign Size line of this case's package.
        launcher_test::CPrivateTemp temp;
        CPackageBytes builder(pack_test::MakeFakePe(c.magic));
        builder.Entry("a.txt", a).Entry("b.bin", b).SetCount(2);
        if (c.padding) builder.Padding();
        builder.Trailer();
        Bytes bytes = builder.Get();
        if (c.certSize > 0) {
            // The certificate entry is set to start where the trailer ends, which is the current
            // size. The certSize bytes of 0x30 are then appended, so the reader must step back
            // over them to find the trailer.
            pack_test::SetCertificateEntry(bytes, static_cast<uint32_t>(bytes.size()), c.certSize);
            bytes.resize(bytes.size() + c.certSize, 0x30);
        }
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, bytes);

        CUnPack unpack(package);
        EXPECT_TRUE(unpack.UnPackFiles());
        EXPECT_EQ(zivo_test::ReadFileBytes(temp.UnpackDir() + L"\\a.txt"), std::string(a.begin(), a.end()));
        EXPECT_EQ(zivo_test::ReadFileBytes(temp.UnpackDir() + L"\\b.bin"), std::string(b.begin(), b.end()));
        const auto messages = LogMessages(temp.LogPath());
        // At least three lines are required before messages[1] and back() are read.
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages[1], L"[CUnPack::FindHeader] Sign Size:" + std::to_wstring(c.certSize));
        EXPECT_EQ(messages.back(), L"[CUnPack::UnPackFiles] UnPack total 2 files.");
    }
}

// A launcher with nothing behind its image has no archive and is no damage, whatever
// its last bytes read as; one with data behind its image but no trailer naming an
// archive lost that trailer (a download cut short) and is damaged.
TEST_F(UnpackTest, OnlyALauncherWithNothingAppendedHasNoArchive) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool damaged;
    };
    // The fake image with nothing appended, the case of a plain launcher with no archive.
    const Bytes bare = pack_test::MakeFakePe();
    Bytes bareWithTail = bare;
    bareWithTail.resize(bareWithTail.size() + 7, 0x41);  // within a signature's alignment
    // A complete package, from which the two truncated cases cut 3 and 300 bytes off the end.
    const Bytes whole =
        CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("some text of the payload")).Finish().Get();
    const Case cases[] = {
        {"a bare launcher", bare, false},
        {"a bare launcher and its alignment", bareWithTail, false},
        {"an archive whose trailer says 0",
         CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("x")).SetCount(1).Trailer(0).Get(), true},
        {"cut short by 3 bytes", Bytes(whole.begin(), whole.end() - 3), true},
        {"cut short by 300 bytes", Bytes(whole.begin(), whole.end() - 300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's log, because this fixture's folder is shared by all cases.
        DeleteFileW(m_temp.LogPath().c_str());
        // Package rewrites the same file, so each case reads only its own bytes.
        CUnPack unpack(Package(c.bytes));
        EXPECT_FALSE(unpack.UnPackFiles());
        // IsPackageDamaged returns a BOOL, and "!= FALSE" turns it into a bool for comparison with
        // the case's flag.
        EXPECT_EQ(unpack.IsPackageDamaged() != FALSE, c.damaged);
        // No case may get as far as creating a working folder, whether or not it counts as
        // damaged.
        EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{});
    }
}

// The trailer's count rules, not the bytes present: with a count of 0, the entry written before it
// is never read, and the run still succeeds.
TEST_F(UnpackTest, CountZeroExtractsNothing) {
    CUnPack unpack(Package(CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("x")).SetCount(0).Padding().Trailer().Get()));
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_EQ(Messages().back(), L"[CUnPack::UnPackFiles] UnPack total 0 files.");
    EXPECT_FALSE(PathExists(Unpacked(L"a.txt")));
}

// "newer" is shorter than the first file. Had the second entry written over the first in place,
// the file would read "newer and longer", so this shows that the file is recreated empty.
TEST_F(UnpackTest, SameNameTwiceKeepsTheLaterFile) {
    CUnPack unpack(Package(CPackageBytes(pack_test::MakeFakePe())
                               .Entry("a.txt", ToBytes("older and longer"))
                               .Entry("a.txt", ToBytes("newer"))
                               .Finish()
                               .Get()));
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_EQ(ReadUnpacked(L"a.txt"), "newer");
}

// Each unsafe name sits between two good entries. first.txt and last.txt both being extracted
// proves the reader skipped exactly the bad entry's data. The reason texts are regex fragments,
// hence the escaped parentheses and dots.
TEST(UnpackNameTest, UnsafeNamesAreWrittenNowhere) {
    struct NameCase {
        std::string name;
        const char* reason;
    };
    const NameCase cases[] = {
        {.name = "..\\escape.txt", .reason = "contains a path separator"},
        {.name = "../escape.txt", .reason = "contains a path separator"},
        {.name = "sub\\escape.txt", .reason = "contains a path separator"},
        {.name = "C:escape.txt", .reason = "contains ':' \\(drive or stream name\\)"},
        {.name = "C:\\zivo-escape.txt", .reason = "contains ':' \\(drive or stream name\\)"},
        {.name = "..", .reason = "is \".\" or \"\\.\\.\""},
        {.name = "CON", .reason = "is a Windows device name"},
        {.name = "nul.txt", .reason = "is a Windows device name"},
        {.name = "LPT1", .reason = "is a Windows device name"},
        {.name = "COM1.log", .reason = "is a Windows device name"},
        {.name = std::string(ostrel::kEntryNameBytes, 'A'), .reason = "has no NUL within 260 bytes"},
    };
    for (const auto& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(testing::Message() << "name: " << name.substr(0, 20));
        launcher_test::CPrivateTemp temp;
        // Starts from an empty name and then copies the raw bytes in, so the builder never gets
        // the chance to clean or shorten the name. The bad entry carries the four bytes of "evil",
        // and the log shows (4) for it.
        ostrel::UnPackFileHeader bad = ostrel::MakeEntryHeader(3, 3, 4, 0, "");
        // At most the field's size is copied. A name that fills the field is left without a
        // terminator.
        std::memcpy(bad.name, name.data(), std::min<size_t>(name.size(), ostrel::kEntryNameBytes));
        const Bytes bytes = CPackageBytes(pack_test::MakeFakePe())
                                .Entry("first.txt", ToBytes("one"))
                                .RawEntry(bad, ToBytes("evil"))
                                .Entry("last.txt", ToBytes("three"))
                                .Finish()
                                .Get();
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, bytes);

        CUnPack unpack(package);
        EXPECT_TRUE(unpack.UnPackFiles());
        // The entries around it are read, so its data were skipped exactly.
        const std::wstring folder = *temp.WorkingFolders().begin();
        // The whole private tree must hold only the package, the two good entries and the log.
        // Nothing may be written anywhere else in it.
        EXPECT_EQ(FilesBelow(temp.Path()),
                  (std::set<std::wstring>{L"inputs\\package.exe", folder + L"\\first.txt", folder + L"\\last.txt",
                                          L"unpack.log"}));
        // The absolute-path case is also checked at its real target on the C: drive, outside the
        // private folder.
        EXPECT_FALSE(PathExists(L"C:\\zivo-escape.txt"));
        const auto messages = LogMessages(temp.LogPath());
        const std::string reason = c.reason;
        // The bad entry is numbered 2 of 3 and is still counted in the total of 3 below. A skip
        // ends neither the run nor the count.
        EXPECT_TRUE(AnyMatches(messages, LR"(\[CUnPack::UnPackFiles\] \(2/3\)Skipped entry ".*" \(4\): its name )" +
                                             std::wstring(reason.begin(), reason.end())));
        EXPECT_EQ(messages.back(), L"[CUnPack::UnPackFiles] UnPack total 3 files.");
    }
}

// Runs UnPackFiles on a worker; a message box it shows is reported and, unless
// left to itself, clicked away.
struct Outcome {
    // Starts TRUE, so a FALSE can only come from UnPackFiles itself.
    BOOL result = TRUE;
    bool box = false;
};
enum class BoxAnswer { Click, LeaveAlone };
// UnPackFiles runs on a worker because a box it shows would block the caller. This thread keeps
// looking for dialogs of this process until the worker sets done. outcome.result is written by the
// worker and read only after join.
Outcome UnPackWatchingForBoxes(CUnPack& unpack, BoxAnswer answer = BoxAnswer::Click) {
    Outcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcome.result = unpack.UnPackFiles();
        done = true;
    });
    while (!done) {
        if (const HWND box = zivo_test::WaitForAnyDialog(GetCurrentProcessId(), 50)) {
            outcome.box = true;
            // With LeaveAlone the same box may be found again on later passes until it closes
            // itself. box stays true either way.
            if (answer == BoxAnswer::Click) zivo_test::ClickButton(box, IDOK);
        }
    }
    worker.join();
    return outcome;
}

// Each case is a package no correct builder writes. None may get as far as a box or a working
// folder, and each must be reported as damaged in the log.
TEST(UnpackDamageTest, DamagedPackagesRunNothingAndShowNoBox) {
    // A display is needed for WaitForAnyDialog to be able to see a box at all. Without one, "no
    // box" would prove nothing.
    ASSERT_TRUE(zivo_test::HaveDisplay());
    const Bytes pe = pack_test::MakeFakePe();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The cases are a cut inside the first entry's 5000 bytes, trailer offsets inside the image or
    // at 2^63, an entry declaring 2^62 bytes or more than the file holds, and a count of 3 with
    // one entry. Sizes and offsets that large test that sums over the file's length do not wrap.
    const Case cases[] = {
        {.what = "download cut short",
         .bytes = CPackageBytes(pe).Entry("a.txt", pack_test::Filled(5000)).Entry("b.txt", ToBytes("b"))
                      .Finish().Truncate(3000).Get()},
        {.what = "trailer offset inside the image",
         .bytes = CPackageBytes(pe).Entry("a.txt", ToBytes("a")).SetCount(1).Trailer(pe.size() / 2).Get()},
        {.what = "trailer offset of 2^63",
         .bytes = CPackageBytes(pe).Entry("a.txt", ToBytes("a")).SetCount(1).Trailer(1ULL << 63).Get()},
        {.what = "declared size 2^62",
         .bytes = CPackageBytes(pe).Entry("a.txt", ToBytes("a"))
                      .RawEntry(ostrel::MakeEntryHeader(2, 3, 1ULL << 62, 0, "huge.bin"), pack_test::Filled(10))
                      .SetCount(2).Trailer().Get()},
        {.what = "size larger than the rest of the file",
         .bytes = CPackageBytes(pe).Entry("whole.txt", pack_test::Filled(100)).SetCount(2)
                      .RawEntry(ostrel::MakeEntryHeader(2, 3, 5000, 5100, "cut.bin"), pack_test::Filled(1000))
                      .Trailer().Get()},
        {.what = "more entries counted than present",
         .bytes = CPackageBytes(pe).Entry("a.txt", ToBytes("a")).SetCount(3).Padding().Trailer().Get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, c.bytes);
        CUnPack unpack(package);
        const Outcome outcome = UnPackWatchingForBoxes(unpack);
        EXPECT_FALSE(outcome.box) << "a message box would stall an unattended run";
        EXPECT_FALSE(outcome.result);
        // Damage is reported through IsPackageDamaged, separately from the FALSE result that other
        // failures also give.
        EXPECT_TRUE(unpack.IsPackageDamaged());
        EXPECT_EQ(temp.WorkingFolders(), std::set<std::wstring>{}) << "nothing is written";
        // The line may come from either FindHeader or UnPackFiles, depending on where the damage
        // is found, and it names the cause in parentheses.
        EXPECT_TRUE(AnyMatches(LogMessages(temp.LogPath()),
                               LR"(\[CUnPack::(FindHeader|UnPackFiles)\] The package is damaged \(.+\): nothing of it is unpacked\.)"));
    }
}

// A random source whose draws a test knows in advance: draw n fills every byte with
// n (1, 2, ...), so that a user's folder can stand at the names the launcher will
// draw, as if the user could guess them.
std::atomic<int> g_draws{0};
// Pre-increment makes the first draw fill with 1, matching Drawn(1). memset keeps only the low
// byte, so a 256th draw would repeat the bytes of draw 0.
bool KnownDraws(uint8_t* pBytes, size_t cb) {
    std::memset(pBytes, ++g_draws, cb);
    return true;
}
// Reports failure and leaves the buffer untouched, so the launcher gets no name to use.
bool NoRandom(uint8_t*, size_t) { return false; }

// While it lives, working folders go into the private temporary folder with names
// from the given source.
class CDrawnNames {
public:
    // Resets the draw counter, so Drawn(n) names the n-th folder drawn while this object lives.
    // Working folders go directly into the private folder.
    explicit CDrawnNames(const launcher_test::CPrivateTemp& temp, ostrel::RandomFill pfnRandom = KnownDraws)
        : m_parent(temp.Path()) {
        g_draws = 0;
        ostrel::WorkingFolderSurroundings surroundings;
        surroundings.pszParent = m_parent.c_str();
        surroundings.pfnRandom = pfnRandom;
        ostrel::SetWorkingFolderSurroundings(&surroundings);
    }
    // Installs surroundings that give only the parent. Later code in the same test no longer draws
    // from the installed source.
    ~CDrawnNames() {
        ostrel::WorkingFolderSurroundings surroundings;
        surroundings.pszParent = m_parent.c_str();
        ostrel::SetWorkingFolderSurroundings(&surroundings);
    }
    // Not copyable, so the surroundings are installed and replaced exactly once per object.
    CDrawnNames(const CDrawnNames&) = delete;
    CDrawnNames& operator=(const CDrawnNames&) = delete;
    // The folder of draw n.
    std::wstring Drawn(int n) const {
        uint8_t bytes[ostrel::kFolderNameRandomBytes];
        std::memset(bytes, n, sizeof(bytes));
        return m_parent + L"\\" + ostrel::WorkingFolderName(bytes);
    }

private:
    std::wstring m_parent;
};

// Escapes backslashes and dots. For example, "C:\a.b" becomes C:\\a\.b; "$&" puts the matched
// character back after the added backslash.
std::wstring RegexOf(const std::wstring& text) { return std::regex_replace(text, std::wregex(LR"([\\.])"), L"\\$&"); }

// The first drawn name is taken by a folder the test made. The launcher must draw again, unpack
// into draw 2, and leave the planted tree exactly as it was, even after the clean-up.
TEST_F(UnpackTest, FolderPlantedAtTheDrawnNameIsNeitherUsedNorWalkedNorMoved) {
    const CDrawnNames names(m_temp);
    const std::wstring planted = names.Drawn(1);
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((planted + L"\\old").c_str(), nullptr));
    launcher_test::WriteBytes(planted + L"\\stale.txt", std::string("stale"));
    launcher_test::WriteBytes(planted + L"\\old\\planted.dll", std::string("planted"));
    CUnPack unpack(Package(CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("fresh")).Finish().Get()));
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_TRUE(unpack.IsUnPackDirReady());
    EXPECT_EQ(unpack.GetUnPackDir(), names.Drawn(2) + L"\\");
    EXPECT_EQ(FilesBelow(names.Drawn(2)), std::set<std::wstring>{L"a.txt"});
    // A tree the launcher did not make is never walked, moved or deleted.
    EXPECT_EQ(FilesBelow(planted), (std::set<std::wstring>{L"stale.txt", L"old\\planted.dll"}));
    EXPECT_EQ(zivo_test::ReadFileBytes(planted + L"\\old\\planted.dll"), "planted");
    // The log names the taken folder with a trailing backslash, which the raw string adds after
    // the escaped path.
    EXPECT_TRUE(AnyMatches(Messages(), LR"(\[CUnPack::GetUnPackDir\] The name is taken, another is drawn:)" +
                                           RegexOf(planted) + LR"(\\)"));
    // The clean-up removes only the launcher's own folder. The planted stale.txt is checked to
    // still be there.
    EXPECT_TRUE(unpack.CleanUnPackDir());
    EXPECT_FALSE(PathExists(names.Drawn(2)));
    EXPECT_TRUE(PathExists(planted + L"\\stale.txt"));
}

// Each of the 200 names exists both in the planted "sub" and in the victim folder. A clean-up that
// walked into "sub" while it was a link would delete victim files of the same name.
TEST_F(UnpackTest, PlantedTreeIsNotWalkedWhileAUserSwapsLinksIntoIt) {
    // A folder planted at the drawn name and a folder outside hold files of the same
    // names; a user process keeps swapping the planted "sub" for a link to that folder.
    const CDrawnNames names(m_temp);
    const std::wstring planted = names.Drawn(1);
    const std::wstring victim = m_temp.Inputs() + L"\\victim";
    ASSERT_TRUE(CreateDirectoryW(victim.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((planted + L"\\sub").c_str(), nullptr));
    // Many files widen the window in which a walk of the planted tree could meet the link.
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        const std::wstring name = L"\\f" + std::to_wstring(i) + L".txt";
        launcher_test::WriteBytes(planted + L"\\sub" + name, std::string("left over"));
        launcher_test::WriteBytes(victim + name, std::string("victim"));
    }
    // The user process: a host shell swapping "sub" and a link to the victim folder
    // until told to stop (Wine itself would move what a link points to).
    const launcher_test::CHostSwapper swapper(planted + L"\\sub", victim, m_temp.Inputs());
    CUnPack unpack(Package(CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("fresh")).Finish().Get()));
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_TRUE(unpack.CleanUnPackDir());
    // Stopped only after the clean-up, so the swapping goes on through the whole unpack and
    // removal.
    swapper.Stop();
    int kept = 0;
    // Every victim file must survive. A single missing one shows that a deletion went through the
    // link.
    for (int i = 0; i < kFiles; ++i) kept += PathExists(victim + L"\\f" + std::to_wstring(i) + L".txt") ? 1 : 0;
    EXPECT_EQ(kept, kFiles) << "files outside the working folder were deleted";
    EXPECT_FALSE(PathExists(names.Drawn(2)));
}

// The planted folder is opened without delete sharing, so the launcher cannot remove or rename it.
// The launcher must simply move on to draw 2.
TEST_F(UnpackTest, FolderAUserHoldsAtTheDrawnNameGivesWayToAFreshName) {
    const CDrawnNames names(m_temp);
    const std::wstring planted = names.Drawn(1);
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    launcher_test::WriteBytes(planted + L"\\held.txt", std::string("held"));
    // Another process holds the folder: it can be neither removed nor moved.
    const zivo::CHandle held(CreateFileW(planted.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Without the handle the case would not test a held folder, so it stops here.
    ASSERT_TRUE(held);
    CUnPack unpack(Package(CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("fresh")).Finish().Get()));
    EXPECT_TRUE(unpack.UnPackFiles());
    EXPECT_TRUE(unpack.IsUnPackDirReady());
    const std::wstring fresh = names.Drawn(2) + L"\\";
    EXPECT_EQ(unpack.GetUnPackDir(), fresh);
    EXPECT_EQ(zivo_test::ReadFileBytes(fresh + L"a.txt"), "fresh");
    // The held folder still holds only its own file: nothing was written into it.
    EXPECT_EQ(FilesBelow(planted), std::set<std::wstring>{L"held.txt"});
    EXPECT_TRUE(unpack.CleanUnPackDir());
    EXPECT_FALSE(PathExists(fresh));
}

// Something other than a folder stands at the first drawn name: a file, a link to a file, or a
// link to a folder. Each must be passed over, never followed, and left untouched by the clean-up.
TEST(UnpackPlantedNameTest, FileOrLinkAtTheDrawnNameIsNeitherFollowedNorInTheWay) {
    enum class Kind { File, LinkToFile, LinkToFolder };
    for (const Kind kind : {Kind::File, Kind::LinkToFile, Kind::LinkToFolder}) {
        // Traced as 0, 1 or 2 in the order the enum lists the kinds.
        SCOPED_TRACE(static_cast<int>(kind));
        // Each case in a folder of its own: removing it afterwards follows links.
        launcher_test::CPrivateTemp temp;
        const CDrawnNames names(temp);
        const std::wstring victim = temp.Inputs() + L"\\victim";
        ASSERT_TRUE(CreateDirectoryW(victim.c_str(), nullptr));
        launcher_test::WriteBytes(victim + L"\\victim.txt", std::string("victim"));
        // A plain file at the folder's name: creating a folder there fails, and the launcher has
        // to draw again.
        if (kind == Kind::File)
            launcher_test::WriteBytes(names.Drawn(1), std::string("in the way"));
        else
            ASSERT_TRUE(zivo_test::MakeUnixSymlink(kind == Kind::LinkToFile ? victim + L"\\victim.txt" : victim,
                                                       names.Drawn(1)));
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("fresh")).Finish().Get());
        CUnPack unpack(package);
        EXPECT_TRUE(unpack.UnPackFiles());
        // Draw 2 in every kind, so the thing at draw 1 was neither used nor removed.
        EXPECT_EQ(unpack.GetUnPackDir(), names.Drawn(2) + L"\\");
        EXPECT_EQ(zivo_test::ReadFileBytes(unpack.GetUnPackDir() + L"a.txt"), "fresh");
        EXPECT_TRUE(unpack.CleanUnPackDir());
        // The victim folder's contents are unchanged after the clean-up, so neither link was
        // followed.
        EXPECT_EQ(FilesBelow(victim), std::set<std::wstring>{L"victim.txt"});
        EXPECT_EQ(zivo_test::ReadFileBytes(victim + L"\\victim.txt"), "victim");
    }
}

// If every name the launcher tries is taken, or no random bytes come at all, no working folder may
// be made. Nothing is unpacked, and the clean-up finds nothing of its own.
TEST_F(UnpackTest, WithEveryDrawnNameTakenOrNoRandomSourceNothingIsWritten) {
    struct Case {
        const char* what;
        ostrel::RandomFill pfnRandom;
        int plantedNames;
        const wchar_t* line;  // the first line about the folder; empty: none
    };
    const Case cases[] = {
        {.what = "every name drawn is taken", .pfnRandom = KnownDraws, .plantedNames = ostrel::kFolderNameAttempts,
         .line = LR"(\[CUnPack::GetUnPackDir\] The name is taken, another is drawn:.*)"},
        {.what = "the system gives no random bytes", .pfnRandom = NoRandom, .plantedNames = 0,
         .line = LR"(\[CUnPack::GetUnPackDir\] No random name for the working folder\.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        const CDrawnNames names(temp, c.pfnRandom);
        // Files are planted at the first n drawn names, as many as the launcher will try, so every
        // attempt runs into something.
        for (int n = 1; n <= c.plantedNames; ++n) launcher_test::WriteBytes(names.Drawn(n), std::string("taken"));
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, CPackageBytes(pack_test::MakeFakePe()).Entry("a.txt", ToBytes("a")).Finish().Get());
        CUnPack unpack(package);
        EXPECT_FALSE(unpack.UnPackFiles());
        EXPECT_FALSE(unpack.IsUnPackDirReady());
        // FALSE because the launcher owns no folder it could remove.
        EXPECT_FALSE(unpack.CleanUnPackDir()) << "nothing of its own to remove";
        EXPECT_EQ(temp.WorkingFolders(), std::set<std::wstring>{});
        for (int n = 1; n <= c.plantedNames; ++n) EXPECT_EQ(zivo_test::ReadFileBytes(names.Drawn(n)), "taken");
        const auto messages = LogMessages(temp.LogPath());
        EXPECT_TRUE(AnyMatches(messages, c.line));
        // Whatever the cause, the last log line says the folder could not be made.
        EXPECT_TRUE(std::regex_match(messages.back(), std::wregex(LR"(\[CUnPack::GetUnPackDir\] Cannot create the working folder afresh:.*)")))
            << testing::PrintToString(messages.back());
        // No entry was begun, so no line mentions a file name.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::wstring& m) { return m.find(L"UnPack file name:") != std::wstring::npos; }),
                  0);
    }
}

// The test gives the launcher a Windows folder of its own, and the state of SystemTemp in it
// decides the parent. A folder there is used. If SystemTemp is missing or is a file, Temp is used.
// If every name in SystemTemp is taken, nothing is used.
TEST(UnpackFolderPlaceTest, SystemTempWhereTheLauncherCanCreateThereElseTemp) {
    enum class SystemTemp { Missing, Folder, File, EveryNameTaken };
    struct Case {
        const char* what;
        SystemTemp systemTemp;
        const wchar_t* parent;  // empty: no working folder
    };
    const Case cases[] = {
        {.what = "no SystemTemp (older Windows, Wine)", .systemTemp = SystemTemp::Missing, .parent = L"Temp"},
        {.what = "SystemTemp takes the folder", .systemTemp = SystemTemp::Folder, .parent = L"SystemTemp"},
        {.what = "SystemTemp is no folder", .systemTemp = SystemTemp::File, .parent = L"Temp"},
        // Names planted there: nowhere else is safer.
        {.what = "every name drawn in SystemTemp is taken", .systemTemp = SystemTemp::EveryNameTaken, .parent = L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        // A Windows folder of the test's own: the launcher chooses between its
        // SystemTemp and its Temp as it would in the system's.
        const std::wstring windows = temp.Path() + L"\\Windows";
        ASSERT_TRUE(CreateDirectoryW(windows.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((windows + L"\\Temp").c_str(), nullptr));
        const std::wstring systemTemp = windows + L"\\SystemTemp";
        // Reset because KnownDraws counts on from any earlier test. The check below needs the
        // count of this case alone.
        g_draws = 0;
        if (c.systemTemp == SystemTemp::File) launcher_test::WriteBytes(systemTemp, std::string("x"));
        if (c.systemTemp == SystemTemp::Folder || c.systemTemp == SystemTemp::EveryNameTaken) {
            ASSERT_TRUE(CreateDirectoryW(systemTemp.c_str(), nullptr));
        }
        if (c.systemTemp == SystemTemp::EveryNameTaken) {
            // Files are planted at every name KnownDraws will produce, from 1 up to the number of
            // attempts.
            for (int n = 1; n <= ostrel::kFolderNameAttempts; ++n) {
                uint8_t bytes[ostrel::kFolderNameRandomBytes];
                std::memset(bytes, n, sizeof(bytes));
                launcher_test::WriteBytes(systemTemp + L"\\" + ostrel::WorkingFolderName(bytes), std::string("taken"));
            }
        }
        // Only the Windows folder is given. The known source is installed just for the taken-names
        // case, and the others draw real random names.
        ostrel::WorkingFolderSurroundings surroundings;
        surroundings.pszWindowsFolder = windows.c_str();
        if (c.systemTemp == SystemTemp::EveryNameTaken) surroundings.pfnRandom = KnownDraws;
        ostrel::SetWorkingFolderSurroundings(&surroundings);
        CUnPackFolder folder;
        const std::wstring dir = folder.GetUnPackDir();
        const std::wstring parent = c.parent;
        // A folder is ready exactly when the case expects a parent.
        EXPECT_EQ(folder.IsUnPackDirReady() != FALSE, !parent.empty());
        if (!parent.empty()) {
            // The name is the parent, then unpack. and 32 lower-case hex digits, with a trailing
            // backslash.
            EXPECT_TRUE(std::regex_match(dir, std::wregex(RegexOf(windows + L"\\" + parent) + LR"(\\unpack\.[0-9a-f]{32}\\)")))
                << testing::PrintToString(dir);
            EXPECT_TRUE(PathExists(dir));
            EXPECT_TRUE(folder.CleanUnPackDir());
        } else {
            // The draw count equals the attempts made in SystemTemp, and Temp stays empty. After
            // the names there are used up, Temp is not tried.
            EXPECT_EQ(g_draws, ostrel::kFolderNameAttempts) << "no other parent was tried";
            EXPECT_EQ(launcher_test::WorkingFoldersIn(windows + L"\\Temp"), std::set<std::wstring>{});
        }
        // SystemTemp is counted only in the Folder case. In the taken-names case it still holds
        // the planted unpack.* files, which would be counted.
        EXPECT_EQ(launcher_test::WorkingFoldersIn(windows + L"\\Temp").size() +
                      (c.systemTemp == SystemTemp::Folder ? launcher_test::WorkingFoldersIn(systemTemp).size() : 0),
                  0u)
            << "left behind";
    }
}

TEST(UnpackFolderPlaceTest, WorkingFolderIsMadeInTheSystemsTemporaryFolderUnderARandomName) {
    // TMP and TEMP name a private folder, as a user's could name anything.
    launcher_test::CPrivateTemp temp;
    // nullptr puts back the system's own surroundings: the real Windows folder and random source.
    ostrel::SetWorkingFolderSurroundings(nullptr);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring systemTemp = ostrel::SystemTempFolder(windows);
    // A fresh Wine prefix has no SystemTemp: there the Temp branch is taken.
    const bool bSystemTempThere = PathExists(systemTemp);
    RecordProperty("SystemTemp", bSystemTempThere ? "present" : "absent");
    const std::wstring parent = ostrel::WorkingFolderParent(windows, bSystemTempThere);
    // The parent ends in a separator, so "unpack" follows it directly. Letter case is ignored in
    // the match.
    const std::wregex form(RegexOf(parent) + LR"(unpack\.[0-9a-f]{32}\\)", std::regex::icase);
    CUnPackFolder first, second;
    const std::wstring firstDir = first.GetUnPackDir(), secondDir = second.GetUnPackDir();
    EXPECT_TRUE(first.IsUnPackDirReady());
    EXPECT_TRUE(second.IsUnPackDirReady());
    EXPECT_TRUE(std::regex_match(firstDir, form)) << testing::PrintToString(firstDir);
    EXPECT_TRUE(std::regex_match(secondDir, form)) << testing::PrintToString(secondDir);
    // Two folders made one after the other must differ, so the names cannot be predicted.
    EXPECT_NE(firstDir, secondDir) << "a name anyone could foresee";
    EXPECT_TRUE(PathExists(firstDir) && PathExists(secondDir));
    EXPECT_EQ(temp.WorkingFolders(), std::set<std::wstring>{}) << "not in the user's temporary folder";
    // Held, as in any other parent.
    EXPECT_FALSE(MoveFileW(firstDir.substr(0, firstDir.size() - 1).c_str(), (temp.Inputs() + L"\\moved").c_str()));
    EXPECT_TRUE(first.CleanUnPackDir());
    EXPECT_TRUE(second.CleanUnPackDir());
    EXPECT_FALSE(PathExists(firstDir));
    EXPECT_FALSE(PathExists(secondDir));
}

// GetUnPackDir alone makes the working folder. The package file does not have to exist.
TEST_F(UnpackTest, WorkingFolderIsHeldUntilItIsDeleted) {
    CUnPack unpack(m_temp.Inputs() + L"\\unused.exe");
    const std::wstring dir = unpack.GetUnPackDir();
    const std::wstring aside = m_temp.Inputs() + L"\\moved";
    // The folder can be neither renamed nor removed while held, though files inside it still can
    // be.
    EXPECT_FALSE(MoveFileW(m_temp.UnpackDir().c_str(), aside.c_str())) << "it could be replaced by a link";
    EXPECT_FALSE(RemoveDirectoryW(m_temp.UnpackDir().c_str()));
    // Files inside can still be made and renamed, as the checker renames its response file.
    launcher_test::WriteBytes(dir + L"uninst.iss", std::string("r"));
    EXPECT_TRUE(MoveFileW((dir + L"uninst.iss").c_str(), (dir + L"uninst.iss.bak").c_str()));
    EXPECT_TRUE(unpack.CleanUnPackDir());
    EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{});
}

// A user process racing the launcher: it keeps trying to rename the working folder
// in `parent` (the one named `name`, or any that appears when `name` is empty)
// away to `aside` and, once that works, puts a folder of its own at its name
// holding the file `planted`. Counts its successes in `taken`.
class CFolderTaker {
public:
    // Until stopped, the thread tries each candidate folder. MoveFileExW with no flags fails while
    // the folder is held or while the target exists. After the first success it plants its folder
    // and returns, so a taker succeeds at most once. m_stop is declared before m_thread, so it is
    // set up before the thread reads it.
    CFolderTaker(std::wstring parent, std::wstring name, std::wstring aside, std::wstring planted,
                 std::atomic<int>& taken)
        : m_thread([this, parent, name, aside, planted, &taken] {
              while (!m_stop) {
                  const std::set<std::wstring> names =
                      name.empty() ? launcher_test::WorkingFoldersIn(parent) : std::set<std::wstring>{name};
                  for (const auto& each : names) {
                      const std::wstring folder = parent + L"\\" + each;
                      // A failed rename is no reason to stop. The next name or pass tries again.
                      if (!MoveFileExW(folder.c_str(), aside.c_str(), 0)) continue;
                      CreateDirectoryW(folder.c_str(), nullptr);
                      launcher_test::WriteBytes(folder + L"\\" + planted, std::string("planted"));
                      ++taken;
                      return;
                  }
              }
          }) {}
    // Stopping in the destructor matters when an ASSERT leaves the test early: a std::thread
    // destroyed while still joinable ends the program.
    ~CFolderTaker() { Stop(); }
    CFolderTaker(const CFolderTaker&) = delete;
    CFolderTaker& operator=(const CFolderTaker&) = delete;
    // Joins only if still joinable, so calling Stop and then the destructor is harmless.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs 150 times to give the race many chances. Success means the taker never managed a rename,
// and the launcher's file went through its own handle into its own folder.
TEST(UnpackFolderRaceTest, FolderSwappedRightAfterItsCreationIsNeverUsed) {
    // A user process keeps trying to rename the working folder away the moment it
    // appears and to put a folder of its own, holding a planted file, at its name.
    constexpr int kRuns = 150;
    std::atomic<int> swapped{0};
    for (int run = 0; run < kRuns; ++run) {
        launcher_test::CPrivateTemp temp;
        const std::wstring aside = temp.Inputs() + L"\\taken";
        // The user cannot foresee the name: it renames whichever working folder appears.
        CFolderTaker user(temp.Path(), L"", aside, L"planted.dll", swapped);
        CUnPackFolder folder;
        const std::wstring dir = folder.GetUnPackDir();
        const BOOL ready = folder.IsUnPackDirReady();
        // What the launcher writes next goes through its own handle.
        DWORD error = 0;
        // Created through the held folder handle, not through the path. A folder swapped in at the
        // same name would therefore not receive it.
        const zivo::CHandle written(ostrel::CreateFileIn(folder.Handle(), L"mine.txt", &error));
        // Stopped before the checks, so the taker no longer moves anything while they run.
        user.Stop();
        ASSERT_TRUE(ready);
        ASSERT_TRUE(written) << error;
        EXPECT_FALSE(PathExists(dir + L"planted.dll")) << "run " << run << ": the launcher took the user's folder";
        EXPECT_FALSE(PathExists(aside + L"\\mine.txt")) << "run " << run << ": the launcher's file went elsewhere";
        EXPECT_TRUE(PathExists(dir + L"mine.txt"));
    }
    // Summed over all runs: even one successful rename fails the test.
    EXPECT_EQ(swapped.load(), 0) << "the working folder could be renamed away after its creation";
}

// The taker waits for this run's exact folder name. It can succeed only when the clean-up lets the
// folder go, and its planted victim.txt must then survive.
TEST(UnpackFolderRaceTest, CleanUpNeverEntersATreeAUserPutsAtTheFolderName) {
    // A user process waits for the working folder to be let go, renames it away and
    // puts a tree of its own at the name; the clean-up must never delete in it.
    constexpr int kRuns = 100;
    std::atomic<int> planted{0};
    for (int run = 0; run < kRuns; ++run) {
        launcher_test::CPrivateTemp temp;
        const std::wstring aside = temp.Inputs() + L"\\taken";
        CUnPackFolder folder;
        const std::wstring dir = folder.GetUnPackDir();
        ASSERT_TRUE(folder.IsUnPackDirReady());
        // The folder's path without its trailing backslash. The part after the last backslash is
        // the name the taker watches.
        const std::wstring name = dir.substr(0, dir.size() - 1);
        launcher_test::WriteBytes(dir + L"a.txt", std::string("a"));
        CFolderTaker user(temp.Path(), name.substr(name.rfind(L'\\') + 1), aside, L"victim.txt", planted);
        folder.CleanUnPackDir();
        user.Stop();
        // If something stands at the name after the clean-up, it can only be the taker's folder,
        // and its file must still be there.
        if (PathExists(name)) {
            EXPECT_EQ(zivo_test::ReadFileBytes(name + L"\\victim.txt"), "planted")
                << "run " << run << ": the clean-up deleted inside the user's tree";
        }
    }
    // The emptied folder is let go for one moment before its removal; a user who
    // takes it then gets an empty folder, and the launcher touches nothing of theirs.
    RecordProperty("planted", planted.load());
}

// One file is held without delete sharing. Everything else is removed, the held file stays where
// it is, the clean-up returns FALSE, and both facts are logged.
TEST(UnpackFolderCleanUpTest, WhatCannotBeRemovedThroughTheHandleIsLoggedAndLeft) {
    launcher_test::CPrivateTemp temp;
    CUnPackFolder folder;
    const std::wstring dir = folder.GetUnPackDir();
    ASSERT_TRUE(folder.IsUnPackDirReady());
    launcher_test::WriteBytes(dir + L"gone.txt", std::string("g"));
    ASSERT_TRUE(CreateDirectoryW((dir + L"sub").c_str(), nullptr));
    launcher_test::WriteBytes(dir + L"sub\\deep.txt", std::string("d"));
    launcher_test::WriteBytes(dir + L"held.txt", std::string("h"));
    {
        // A process that outlived the child holds a file without delete sharing.
        const zivo::CHandle held(CreateFileW((dir + L"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        // Called while the other handle is still open. The block's end closes that handle only
        // afterwards.
        EXPECT_FALSE(folder.CleanUnPackDir());
    }
    EXPECT_FALSE(PathExists(dir + L"gone.txt"));
    EXPECT_FALSE(PathExists(dir + L"sub"));
    EXPECT_TRUE(PathExists(dir + L"held.txt"));
    const auto messages = LogMessages(temp.LogPath());
    // The log names the folder without its trailing backslash.
    std::wstring folderName = dir;
    folderName.pop_back();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        L"[CUnPack::GetUnPackDir] Left where it is, not removable through the launcher's handle:" +
                            folderName + L"\\held.txt"),
              messages.end());
    EXPECT_EQ(messages.back(), L"[CUnPack::GetUnPackDir] The working folder could not be removed:" + folderName);
}

// CreateHeldFolder fails with ERROR_ALREADY_EXISTS on a folder that is already there. It also
// fails on a file and on a relative path. CreateFileIn, given the held folder's handle, replaces a
// file already present with an empty one.
TEST(FolderHandleTest, HeldFolderIsCreatedOnlyWhereNothingStands) {
    launcher_test::CPrivateTemp temp;
    const std::wstring folder = temp.Path() + L"\\fresh";
    DWORD error = 0;
    zivo::CHandle held = ostrel::CreateHeldFolder(folder, &error);
    ASSERT_TRUE(held) << error;
    EXPECT_FALSE(MoveFileW(folder.c_str(), (folder + L".moved").c_str())) << "held without delete sharing";
    EXPECT_FALSE(ostrel::CreateHeldFolder(folder, &error)) << "a folder already there is never taken";
    // Only this failure's error code is checked. The file and relative-path failures are checked
    // just for failing.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    launcher_test::WriteBytes(temp.Path() + L"\\a-file", std::string("x"));
    EXPECT_FALSE(ostrel::CreateHeldFolder(temp.Path() + L"\\a-file", &error));
    EXPECT_FALSE(ostrel::CreateHeldFolder(L"relative", &error));
    // Files are made inside through the handle; a second one replaces the first.
    zivo::CHandle file = ostrel::CreateFileIn(held.Get(), L"a.txt", &error);
    ASSERT_TRUE(file) << error;
    file.Reset();
    // Written by path as "old". The second CreateFileIn must leave it empty, not open it as it
    // was.
    launcher_test::WriteBytes(folder + L"\\a.txt", std::string("old"));
    file = ostrel::CreateFileIn(held.Get(), L"a.txt", &error);
    ASSERT_TRUE(file) << error;
    file.Reset();
    EXPECT_EQ(zivo_test::ReadFileBytes(folder + L"\\a.txt"), "");
    // A file deleted through its handle is gone once closed.
    file = ostrel::CreateFileIn(held.Get(), L"b.txt", &error);
    EXPECT_TRUE(ostrel::DeleteByHandle(file.Get()));
    file.Reset();
    EXPECT_FALSE(PathExists(folder + L"\\b.txt"));
    // Removes the last file by path so the folder is empty before it is deleted.
    DeleteFileW((folder + L"\\a.txt").c_str());
    // The held folder is removed only as itself.
    EXPECT_TRUE(ostrel::DeleteHeldFolder(held, folder));
    held.Reset();
    EXPECT_FALSE(PathExists(folder));
}

// A process that ends a little after the child may still have the emptied folder
// as its current one, a handle that shares no deletion: the folder still goes once
// it is let go, and the reopening is given up only when it never is.
TEST(FolderHandleTest, HeldFolderGoesOnceACurrentFolderHandleIsLetGo) {
    // A handle like a process's current folder shares read and write but not delete. The held
    // folder can go only once that handle is closed.
    launcher_test::CPrivateTemp temp;
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go after 300 ms" : "never let go");
        const std::wstring folder = temp.Path() + (letGo ? L"\\let-go" : L"\\kept");
        DWORD error = 0;
        zivo::CHandle held = ostrel::CreateHeldFolder(folder, &error);
        ASSERT_TRUE(held) << error;
        // As a process's current folder is held: traversal, read and write sharing.
        zivo::CHandle current(CreateFileW(folder.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(current);
        std::thread release;
        // Closes the other handle after 300 ms, while DeleteHeldFolder is already trying.
        if (letGo) release = std::thread([&current] { Sleep(300); current.Reset(); });
        // With the extra arguments 40 and 50, the call must still succeed when the other handle
        // goes after 300 ms. It must give up with ERROR_SHARING_VIOLATION when the handle is never
        // closed.
        const BOOL deleted = ostrel::DeleteHeldFolder(held, folder, 40, 50);
        // Read at once, before join and Reset can change the thread's last error.
        const DWORD lastError = GetLastError();
        if (release.joinable()) release.join();
        held.Reset();
        EXPECT_EQ(deleted != FALSE, letGo);
        if (!letGo) EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        current.Reset();
        // After the held handle and the other one are closed, the folder stands only in the case
        // where it was never let go.
        EXPECT_EQ(PathExists(folder), !letGo);
    }
}

// The drive of the working folder as a stand-in: 100 bytes free.
bool HundredBytesFree(const std::wstring&, ULONGLONG* free) {
    *free = 100;
    // Succeeds with 100 bytes, so an entry of 100 bytes fits and one of 101 does not.
    return true;
}

// The second entry is one byte too large. The first must be written, the third never reached, and
// a box shown and answered.
TEST_F(UnpackTest, EntryLargerThanTheFreeSpaceStopsWithAMessageBox) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    // Static and shared by every CUnPack. It is put back to nullptr before the first assertion
    // that could end the test.
    CUnPack::SetFreeSpaceQuery(HundredBytesFree);
    const std::wstring package = Package(CPackageBytes(pack_test::MakeFakePe())
                                             .Entry("before.txt", pack_test::Filled(100))
                                             .Entry("huge.bin", pack_test::Filled(101))
                                             .Entry("after.txt", ToBytes("after"))
                                             .SetCount(3)
                                             .Padding()
                                             .Trailer()
                                             .Get());
    CUnPack unpack(package);
    BOOL result = TRUE;
    // On a worker because the box blocks UnPackFiles until it is answered.
    std::thread worker([&] { result = unpack.UnPackFiles(); });
    const HWND box = zivo_test::WaitForDialog(kCaption, GetCurrentProcessId());
    std::vector<std::wstring> texts;
    // Texts are read before the click, while the box still exists.
    if (box) {
        texts = zivo_test::ControlTexts(box);
        zivo_test::ClickButton(box, IDOK);
    }
    worker.join();
    // Restored before any ASSERT can return early, so later tests measure the real drive.
    CUnPack::SetFreeSpaceQuery(nullptr);
    ASSERT_NE(box, nullptr) << "no message box titled with the caption; the log: "
                            << testing::PrintToString(Messages());
    EXPECT_NE(std::find(texts.begin(), texts.end(), kNoDiskSpace), texts.end());
    EXPECT_FALSE(result);
    // The stop is reported as a full disk, even though only the estimate was short.
    EXPECT_EQ(unpack.WriteError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(FilesBelow(m_temp.UnpackDir()), std::set<std::wstring>{L"before.txt"});
    const auto messages = Messages();
    EXPECT_EQ(messages.back(), std::wstring(L"[CUnPack::UnPackFiles] ") + kNoDiskSpace);
    // The last FreeSpace line is for the entry that did not fit: 100 free, 101 needed.
    EXPECT_TRUE(std::regex_match(messages[messages.size() - 2],
                                 std::wregex(LR"(\[CUnPack::UnPackFiles\]  FreeSpace:100 FileSize:101)")));
}

bool StationVisible() { return true; }
bool StationNotVisible() { return false; }

// When no one can see the window station, the box is skipped. When someone can but no one answers,
// the box closes itself after its timeout. Either way the run stops as for a full disk.
TEST_F(UnpackTest, DiskSpaceBoxNobodyCanAnswerIsSkippedOrClosesItself) {
    ASSERT_TRUE(zivo_test::HaveDisplay());
    struct Case {
        const char* what;
        ostrel::BoxSurroundings surroundings;
        bool box;
        const wchar_t* line;
    };
    const Case cases[] = {
        {.what = "nobody can see the window station",
         .surroundings = {.pfnIsStationVisible = StationNotVisible, .dwTimeoutMs = 60000},
         .box = false,
         .line = L"[CUnPack::UnPackFiles] Box skipped, nobody can see this window station: not enough disk space"},
        {.what = "a visible station, nobody answers",
         .surroundings = {.pfnIsStationVisible = StationVisible, .dwTimeoutMs = 1500},
         .box = true,
         .line = L"[CUnPack::UnPackFiles] Box closed itself after 1500 ms, taken as OK: not enough disk space"},
    };
    // Set once for all cases and restored after the loop.
    CUnPack::SetFreeSpaceQuery(HundredBytesFree);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher_test::CPrivateTemp temp;
        const std::wstring package = temp.Inputs() + L"\\package.exe";
        launcher_test::WriteBytes(package, CPackageBytes(pack_test::MakeFakePe())
                                               .Entry("before.txt", pack_test::Filled(100))
                                               .Entry("huge.bin", pack_test::Filled(101))
                                               .Finish()
                                               .Get());
        // Installed only around this case's unpack, then reset to nullptr.
        ostrel::SetBoxSurroundings(&c.surroundings);
        CUnPack unpack(package);
        // LeaveAlone, so the visible case must close by its own timeout of 1500 ms.
        const Outcome outcome = UnPackWatchingForBoxes(unpack, BoxAnswer::LeaveAlone);
        ostrel::SetBoxSurroundings(nullptr);
        EXPECT_EQ(outcome.box, c.box);
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(unpack.WriteError(), static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(FilesBelow(temp.UnpackDir()), std::set<std::wstring>{L"before.txt"});
        const auto messages = LogMessages(temp.LogPath());
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], std::wstring(L"[CUnPack::UnPackFiles] ") + kNoDiskSpace);
        // The box's fate is logged after the disk-space line, so it is the last line.
        EXPECT_EQ(messages.back(), c.line);
    }
    CUnPack::SetFreeSpaceQuery(nullptr);
}

// The drive as a stand-in that counts how often it is asked.
std::atomic<int> g_freeSpaceQueries{0};
// Set by each case before its unpack. Every query returns this amount.
ULONGLONG g_freeSpaceAnswer = 0;
bool CountedFreeSpace(const std::wstring&, ULONGLONG* free) {
    // Counts every query, so a test can tell how often the drive was actually measured.
    ++g_freeSpaceQueries;
    *free = g_freeSpaceAnswer;
    return true;
}

// DiskBytesFor rounds up to whole clusters and adds one more cluster. 0 gives 4096, 1 and 4096
// give 8192, and 4097 gives 12288. The maximum size stays at the maximum instead of wrapping.
TEST(FreeSpaceEstimateTest, LowersByWholeClustersAndAsksAgainWhenShort) {
    struct SizeCase {
        ULONGLONG size;
        ULONGLONG clusterSize;
        ULONGLONG taken;  // on the drive
    };
    const SizeCase sizes[] = {
        {.size = 0, .clusterSize = 4096, .taken = 4096},
        {.size = 1, .clusterSize = 4096, .taken = 8192},
        {.size = 4096, .clusterSize = 4096, .taken = 8192},
        {.size = 4097, .clusterSize = 4096, .taken = 12288},
        {.size = MAXULONGLONG, .clusterSize = 4096, .taken = MAXULONGLONG},
    };
    for (const auto& c : sizes) EXPECT_EQ(ostrel::DiskBytesFor(c.size, c.clusterSize), c.taken) << c.size;

    // CoversEntry compares the entry's plain size with the free bytes. Took lowers the free bytes
    // by DiskBytesFor of the size: 10000 - 8192 = 1808. Taking more than is left stops at 0, and a
    // failed measurement makes the estimate unknown again.
    ostrel::CFreeSpaceEstimate estimate(4096);
    EXPECT_FALSE(estimate.CoversEntry(0)) << "never measured";
    estimate.Measured(true, 10000);
    EXPECT_TRUE(estimate.CoversEntry(10000));
    EXPECT_FALSE(estimate.CoversEntry(10001));
    estimate.Took(100);
    EXPECT_EQ(estimate.Free(), 10000u - 8192u);
    EXPECT_TRUE(estimate.CoversEntry(1808));
    EXPECT_FALSE(estimate.CoversEntry(1809));
    estimate.Took(MAXULONGLONG);
    EXPECT_EQ(estimate.Free(), 0u) << "never below nothing";
    estimate.Measured(false, 10000);
    EXPECT_FALSE(estimate.IsKnown());
    EXPECT_FALSE(estimate.CoversEntry(0)) << "unknown is asked again";
}

// One measurement serves while the estimate covers each entry. The drive is asked again only when
// it does not.
TEST_F(UnpackTest, FreeSpaceIsMeasuredOnceAndAgainOnlyWhereTheEstimateRunsShort) {
    CUnPack::SetFreeSpaceQuery(CountedFreeSpace);
    struct Case {
        const char* what;
        ULONGLONG free;
        int queries;
    };
    // 100, 150 and 120 bytes: with 150 bytes free each fits the drive, but after the
    // first the estimate (lowered by whole clusters) is too small for the next.
    const Case cases[] = {
        {.what = "plenty of room", .free = 1ull << 40, .queries = 1},
        {.what = "just room for each", .free = 150, .queries = 3},
    };
    for (const auto& c : cases) {
        g_freeSpaceQueries = 0;
        g_freeSpaceAnswer = c.free;
        // The fixture's log keeps the earlier case's lines, so counting starts after them.
        const size_t nBefore = Messages().size();
        const std::wstring package = Package(CPackageBytes(pack_test::MakeFakePe())
                                                 .Entry("a.bin", pack_test::Filled(100))
                                                 .Entry("b.bin", pack_test::Filled(150))
                                                 .Entry("c.bin", pack_test::Filled(120))
                                                 .SetCount(3)
                                                 .Trailer()
                                                 .Get());
        CUnPack unpack(package);
        EXPECT_TRUE(unpack.UnPackFiles()) << c.what;
        EXPECT_EQ(g_freeSpaceQueries, c.queries) << c.what;
        EXPECT_EQ(FilesBelow(m_temp.UnpackDir()), (std::set<std::wstring>{L"a.bin", L"b.bin", L"c.bin"})) << c.what;
        const auto messages = Messages();
        // One FreeSpace line per entry, whether the value was measured anew or taken from the
        // estimate.
        EXPECT_EQ(std::count_if(messages.begin() + nBefore, messages.end(),
                                [](const std::wstring& m) { return m.find(L"]  FreeSpace:") != std::wstring::npos; }),
                  3)
            << c.what << ": one line per entry";
        // Removes this case's folder, so the next case makes its own.
        unpack.CleanUnPackDir();
    }
    CUnPack::SetFreeSpaceQuery(nullptr);
}

TEST_F(UnpackTest, MissingPackageFileIsLogged) {
    CUnPack unpack(m_temp.Inputs() + L"\\missing.exe");
    // A package that cannot be opened gives offset 0. The log then shows "Fail" and the file
    // error, with the path and a message after ": ".
    EXPECT_EQ(unpack.FindHeader(), 0u);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], L"[CUnPack::FindHeader] Fail");
    EXPECT_TRUE(std::regex_match(messages[2], std::wregex(LR"(\[CUtility::FileException\] .*\\missing\.exe: .+)")));
}

// The process's current folder is inside the working folder when the clean-up runs. The folder
// must still go, while the private folder above it stays.
TEST_F(UnpackTest, CleanUnPackDirRemovesTheFolderAlsoWhenItIsCurrent) {
    CUnPack unpack(m_temp.Inputs() + L"\\unused.exe");
    const std::wstring dir = unpack.GetUnPackDir();
    launcher_test::WriteBytes(dir + L"a.txt", std::string("a"));
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    unpack.CleanUnPackDir();
    EXPECT_EQ(m_temp.WorkingFolders(), std::set<std::wstring>{});
    EXPECT_TRUE(PathExists(m_temp.Path()));
}

TEST_F(UnpackTest, LogLinesAreAppendedAsUtf16WithCrLf) {
    // Set before logging to check that WriteLog leaves the caller's last error as it was.
    SetLastError(ERROR_ACCESS_DENIED);
    CUtility::WriteLog(L"[%s] first %d", L"Test::Tag", 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "logging keeps the caller's last error";
    SetLastError(0);
    CUtility::WriteLog(L"[%s] second \u00e4", L"Test::Tag");
    const std::string bytes = zivo_test::ReadFileBytes(m_temp.LogPath());
    ASSERT_GE(bytes.size(), 4u);
    // The file starts with the bytes of '[' in little-endian UTF-16. There is no byte-order mark
    // before it.
    EXPECT_EQ(bytes.substr(0, 2), std::string("[\0", 2)) << "no byte-order mark";
    const auto lines = launcher_test::ReadLogLines(m_temp.LogPath());
    ASSERT_EQ(lines.size(), 2u);
    // Each line is "[pid]date time", two spaces, the message, and "(Last=n)". Here n is 5, the
    // value of ERROR_ACCESS_DENIED set before the first call.
    EXPECT_TRUE(std::regex_match(lines[0], std::wregex(L"\\[" + std::to_wstring(GetCurrentProcessId()) +
                                                       LR"(\]\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  \[Test::Tag\] first 1 \(Last=5\))")));
    EXPECT_EQ(launcher_test::MessageOf(lines[1]), L"[Test::Tag] second \u00e4");
    // SetLastError(0) before the second call shows as "(Last=0)", so the value is read when each
    // line is written.
    EXPECT_NE(lines[1].find(L"(Last=0)"), std::wstring::npos);
    EXPECT_EQ(CUtility::GetLogPath(), m_temp.LogPath());
}

} // namespace
