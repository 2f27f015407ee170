// What the build refuses to take in before it creates anything: folders, missing
// files, the output itself under any of its names, and two files for one entry.
#include <gtest/gtest.h>

#include <fstream>

#include "build_inputs.h"
#include "new_file.h"
#include "package_builder.h"

using namespace ostrel_pack;
namespace fs = std::filesystem;

namespace {

// Size defaults to 0 and identity to none, matching a file for which the system gave no identity.
FileFacts Facts(FileKind kind, uint64_t size = 0, std::optional<FileIdentity> identity = std::nullopt) {
    return FileFacts{.kind = kind, .size = size, .identity = identity};
}

// kOutput and kOtherVolume share file number 42 but differ in volume. The "plain files" case
// accepts a kOtherVolume entry against a kOutput output, so both fields take part in comparing
// identities.
const FileIdentity kOutput{.volume = 7, .file = 42};
const FileIdentity kOther{.volume = 7, .file = 43};
const FileIdentity kOtherVolume{.volume = 8, .file = 42};

} // namespace

// Every case goes through both checks. For folder cases, CheckNoFolderInputs fails with the
// expected text, and CheckBuildInputs must also fail, though its message is not compared. For
// every other case the folder check passes with an empty error, and CheckBuildInputs' result and
// text are compared. A folder launcher gets no "name the files inside it" hint, an Unknown kind is
// let through, and an input is found to be the output by identity alone, whatever its spelling.
TEST(BuildInputs, RefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        FileFacts launcher;
        std::vector<InputFacts> files;
        std::optional<FileIdentity> out;
        const char* error;  // "" when accepted
        bool folder = false;  // refused by the folder check, which comes before the names'
    };
    // Neither kOther nor kOtherVolume equals kOutput, so these facts pass unless a case swaps in
    // something else.
    const FileFacts launcher = Facts(FileKind::File, 1024, kOther);
    const FileFacts file = Facts(FileKind::File, 5, kOtherVolume);
    const Case cases[] = {
        {.what = "plain files", .launcher = launcher, .files = {{"a.txt", file}}, .out = kOutput, .error = ""},
        {.what = "nothing at the output yet", .launcher = Facts(FileKind::File), .files = {{"a.txt", Facts(FileKind::File)}},
         .out = std::nullopt, .error = ""},
        // The system would not say; opening the file reports why.
        {.what = "unknown", .launcher = launcher, .files = {{"a.txt", Facts(FileKind::Unknown)}}, .out = kOutput,
         .error = ""},
        {.what = "folder entry", .launcher = launcher, .files = {{"a.txt", file}, {"d/", Facts(FileKind::Folder)}},
         .out = kOutput, .error = "d/: a folder, not a file; name the files inside it", .folder = true},
        // Before a missing file given earlier: said before the names are checked.
        {.what = "folder after a missing file", .launcher = launcher,
         .files = {{"gone.msi", Facts(FileKind::Missing)}, {"d", Facts(FileKind::Folder)}}, .out = kOutput,
         .error = "d: a folder, not a file; name the files inside it", .folder = true},
        {.what = "folder launcher", .launcher = Facts(FileKind::Folder), .files = {{"a.txt", file}}, .out = kOutput,
         .error = "Ostrel.exe: a folder, not a file", .folder = true},
        {.what = "missing entry", .launcher = launcher, .files = {{"gone.msi", Facts(FileKind::Missing)}},
         .out = kOutput, .error = "gone.msi: no such file"},
        {.what = "device", .launcher = launcher, .files = {{"/dev/null", Facts(FileKind::Other)}}, .out = kOutput,
         .error = "/dev/null: not a regular file"},
        {.what = "entry is the output", .launcher = launcher,
         .files = {{"a.txt", file}, {"./pkg.exe", Facts(FileKind::File, 9, kOutput)}}, .out = kOutput,
         .error = "./pkg.exe: is the output itself (--out pkg.exe); write the package under another name"},
        {.what = "launcher is the output", .launcher = Facts(FileKind::File, 1024, kOutput),
         .files = {{"a.txt", file}}, .out = kOutput,
         .error = "Ostrel.exe: is the output itself (--out pkg.exe); write the package under another name"},
    };
    for (const Case& c : cases) {
        // Having no output identity stands for nothing at the output yet, so outKind is Missing in
        // that case.
        BuildInputs inputs{.launcher = {"Ostrel.exe", c.launcher}, .files = c.files, .out = "pkg.exe",
                           .outKind = c.out ? FileKind::File : FileKind::Missing, .outIdentity = c.out};
        std::string folderError, error;
        // In the "folder after a missing file" case this check reports d even though gone.msi
        // comes first, because the folder pass runs over every input before any name is checked.
        EXPECT_EQ(!c.folder, CheckNoFolderInputs(inputs, folderError)) << c.what;
        EXPECT_EQ(c.folder ? c.error : "", folderError) << c.what;
        // An empty error string means the case expects CheckBuildInputs to accept the inputs.
        EXPECT_EQ(*c.error == '\0', CheckBuildInputs(inputs, error)) << c.what;
        if (!c.folder) {
            EXPECT_EQ(c.error, error) << c.what;
        }
    }
}

// The output is a folder whose identity matches no input, and it is still refused, by its kind
// alone.
TEST(BuildInputs, AFolderAtTheOutputIsRefused) {
    BuildInputs inputs{.launcher = {"Ostrel.exe", Facts(FileKind::File, 1024, kOther)},
                       .files = {{"a.txt", Facts(FileKind::File, 1, kOtherVolume)}},
                       .out = "dist",
                       .outKind = FileKind::Folder,
                       .outIdentity = kOutput};
    std::string error;
    EXPECT_FALSE(CheckBuildInputs(inputs, error));
    EXPECT_EQ("dist: a folder; --out names the package file itself", error);
}

// Of these kinds, only Other is refused. A Link is accepted because the rename replaces the link
// itself.
TEST(BuildInputs, TheOutputReplacesOnlyAFileOrALink) {
    struct Case { FileKind kind; const char* error; };
    const Case cases[] = {
        {FileKind::Missing, ""},
        {FileKind::File, ""},
        {FileKind::Link, ""},  // the link is replaced, not what it leads to
        {FileKind::Unknown, ""},  // creating the package beside it says what is wrong
        // As root, --out /dev/null would otherwise take the system's null device.
        {FileKind::Other, "/dev/null: a device, FIFO or socket; the package replaces only a file or a link"},
    };
    for (const Case& c : cases) {
        BuildInputs inputs{.launcher = {"Ostrel.exe", Facts(FileKind::File, 1024, kOther)},
                           .files = {{"a.txt", Facts(FileKind::File, 1, kOtherVolume)}},
                           .out = "/dev/null",
                           .outKind = c.kind,
                           .outIdentity = c.kind == FileKind::Missing ? std::nullopt
                                                                      : std::optional<FileIdentity>(kOutput)};
        std::string error;
        EXPECT_EQ(*c.error == '\0', CheckBuildInputs(inputs, error)) << static_cast<int>(c.kind);
        EXPECT_EQ(c.error, error) << static_cast<int>(c.kind);
    }
}

// The launcher comes first, then each entry as a 284-byte header followed by its data, then a
// trailer of the same 284 bytes placed after padding.
TEST(BuildInputs, PackageSizeCountsHeadersPaddingAndTrailer) {
    BuildInputs inputs{.launcher = {"Ostrel.exe", Facts(FileKind::File, 1024)},
                       .files = {{"a.txt", Facts(FileKind::File, 8)}, {"b.txt", Facts(FileKind::File, 1)}},
                       .out = "pkg.exe",
                       .outKind = FileKind::Missing,
                       .outIdentity = std::nullopt};
    // 1024 + 284 + 8 + 284 + 1 = 1601, then 3 bytes of padding so that the trailer
    // ends on 1888, a multiple of 16.
    EXPECT_EQ(1601u + 3u + 284u, PackageSize(inputs));
}

// There are three texts. Two paths with one entry name name both paths. Names that match only when
// case is ignored add the Windows reason. The same path given twice is named once with "given
// twice".
TEST(BuildInputs, TwoFilesForOneEntryAreBothNamed) {
    struct Case { fs::path earlier; std::string earlierName; fs::path later; std::string laterName; const char* text; };
    const Case cases[] = {
        {"in/a.txt", "a.txt", "out/a.txt", "a.txt", "in/a.txt and out/a.txt: both would be the entry \"a.txt\""},
        {"setup.msi", "setup.msi", "x/SETUP.MSI", "SETUP.MSI",
         "setup.msi and x/SETUP.MSI: entry names \"setup.msi\" and \"SETUP.MSI\" differ only in case, so Windows "
         "takes them for one file"},
        {"a.txt", "a.txt", "a.txt", "a.txt", "a.txt: given twice"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, RepeatedNameText(c.earlier, c.earlierName, c.later, c.laterName));
}

// The facts the checks decide on, from a real folder.
class InspectedFiles : public ::testing::Test {
protected:
    // pkg.exe holds the 7 bytes of "package", which KindSizeAndIdentity checks as its size.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ostrel-pack-inputs." + std::to_string(UniqueToken()));
        ASSERT_TRUE(fs::create_directory(m_dir));
        std::ofstream(m_dir / "pkg.exe") << "package";
        std::ofstream(m_dir / "a.txt") << "a";
        fs::create_directory(m_dir / "d");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Links are followed here, so the facts are those of what a path leads to, as when an input is
    // read.
    FileFacts Inspect(const fs::path& path) { return InspectFile(path, Links::Follow, true); }
    fs::path m_dir;
};

// Both a missing file and a file under a missing folder are reported as Missing, not as an error.
// Identity follows the file itself, so a ".." spelling and a hard link both match pkg.exe.
TEST_F(InspectedFiles, KindSizeAndIdentity) {
    FileFacts package = Inspect(m_dir / "pkg.exe");
    ASSERT_EQ(FileKind::File, package.kind);
    EXPECT_EQ(7u, package.size);
    ASSERT_TRUE(package.identity);
    EXPECT_EQ(FileKind::Folder, Inspect(m_dir / "d").kind);
    EXPECT_EQ(FileKind::Missing, Inspect(m_dir / "gone.txt").kind);
    EXPECT_EQ(FileKind::Missing, Inspect(m_dir / "gone" / "a.txt").kind);
    // Other spellings and other names of one file are that file; another file is not.
    EXPECT_EQ(package.identity, Inspect(m_dir / "d" / ".." / "pkg.exe").identity);
    fs::create_hard_link(m_dir / "pkg.exe", m_dir / "hard.exe");
    EXPECT_EQ(package.identity, Inspect(m_dir / "hard.exe").identity);
    EXPECT_NE(package.identity, Inspect(m_dir / "a.txt").identity);
}

TEST_F(InspectedFiles, ALinkAtTheOutputIsNotWhatItLeadsTo) {
#ifdef _WIN32
    GTEST_SKIP() << "making links needs a privilege on Windows";
#endif
    // The link target "pkg.exe" is relative, so it resolves beside the link. If the system refuses
    // to make links, the test is skipped rather than failed.
    std::error_code ec;
    fs::create_symlink("pkg.exe", m_dir / "link.exe", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // Read through, the link is the package; renamed over, it is only the link.
    EXPECT_EQ(Inspect(m_dir / "pkg.exe").identity, Inspect(m_dir / "link.exe").identity);
    // Not following the link gives the link's own identity and the kind Link. This is what a
    // rename over the output would replace.
    EXPECT_NE(Inspect(m_dir / "pkg.exe").identity, InspectFile(m_dir / "link.exe", Links::NotFollowed, true).identity);
    EXPECT_EQ(FileKind::Link, InspectFile(m_dir / "link.exe", Links::NotFollowed, true).kind);
}
