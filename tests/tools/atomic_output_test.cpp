// Files written whole or not at all: the temporary name beside the target, and what
// is left in the folder after a commit, a failure and two writers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "atomic_output.h"
#include "new_file.h"

using namespace ostrel_pack;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class AtomicOutput : public ::testing::Test {
protected:
    // Each test gets a fresh folder named with UniqueToken, so runs at the same time do not meet.
    // create_directory returns false if the folder already exists, and the ASSERT then stops the
    // test before it touches anything.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ostrel-pack-atomic." + std::to_string(UniqueToken()));
        ASSERT_TRUE(fs::create_directory(m_dir));
    }
    // The error_code overload keeps a failed removal from throwing out of the fixture, so TearDown
    // cannot turn a passing test into a crash.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Only direct entries of the folder are listed. They are sorted because directory_iterator
    // gives no fixed order, and the tests compare whole vectors.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Binary mode keeps Windows from translating line ends. A file that is missing or cannot be
    // opened reads as an empty string, because the iterator range is then empty.
    std::string Read(const std::string& name) const {
        std::ifstream in(m_dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A write failure is reported with CAtomicOutput's own error text. Because this ASSERT sits in
    // a helper, it ends only the helper, and the calling test goes on.
    void Write(CAtomicOutput& out, const std::string& text) {
        std::string error;
        ASSERT_TRUE(out.Write(text.data(), text.size(), error)) << error;
    }
    fs::path m_dir;
};

} // namespace

// The token is printed as 16 zero-padded lowercase hex digits. For a 200-character name it is
// inserted between the full target name and ".ostrel-pack.tmp", giving 200 + 1 + 16 + 16 = 233
// characters. A 201-character name drops the target name and uses "ostrel-pack.<token>.tmp"
// instead. The folder part of the target is kept in every case.
TEST(TemporaryName, BesideTheTargetAndUnique) {
    struct Case { fs::path target; uint64_t token; fs::path expected; };
    const std::string longName(201, 'n');
    const Case cases[] = {
        {.target = "pkg.exe", .token = 1, .expected = "pkg.exe.0000000000000001.ostrel-pack.tmp"},
        {.target = fs::path("out") / "pkg.exe", .token = 0xfedcba9876543210ull,
         .expected = fs::path("out") / "pkg.exe.fedcba9876543210.ostrel-pack.tmp"},
        {.target = fs::path("out") / longName, .token = 2,
         .expected = fs::path("out") / "ostrel-pack.0000000000000002.tmp"},
        {.target = fs::path("out") / std::string(200, 'n'), .token = 3,
         .expected = fs::path("out") / (std::string(200, 'n') + ".0000000000000003.ostrel-pack.tmp")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, TemporaryNameFor(c.target, c.token)) << c.target;
    // Two calls in a row must not return the same token, because that token is what keeps two
    // temporary names apart.
    EXPECT_NE(UniqueToken(), UniqueToken());
}

TEST_F(AtomicOutput, CommitReplacesTheTargetAndLeavesNothingElse) {
    std::ofstream(m_dir / "pkg.exe") << "old";
    CAtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open(m_dir / "pkg.exe", error)) << error;
    Write(out, "new package");
    EXPECT_EQ(2u, Names().size());  // the target and the temporary file beside it
    // Until Commit the target still holds its old contents, so a reader never sees half of the new
    // package.
    EXPECT_EQ("old", Read("pkg.exe"));
    // After Commit only the target remains, so the temporary file was renamed over it rather than
    // copied and left behind.
    ASSERT_TRUE(out.Commit(Durability::OnDisk, error)) << error;
    EXPECT_EQ(std::vector<std::string>{"pkg.exe"}, Names());
    EXPECT_EQ("new package", Read("pkg.exe"));
}

// When an opened but uncommitted CAtomicOutput goes out of scope, its temporary file is removed
// and the target is left untouched.
TEST_F(AtomicOutput, UncommittedOutputLeavesTheFolderAsItWas) {
    std::ofstream(m_dir / "pkg.exe") << "old";
    {
        CAtomicOutput out;
        std::string error;
        ASSERT_TRUE(out.Open(m_dir / "pkg.exe", error)) << error;
        Write(out, "half a package");
    }
    // These checks run after the closing brace above, so the destructor of out has already run.
    EXPECT_EQ(std::vector<std::string>{"pkg.exe"}, Names());
    EXPECT_EQ("old", Read("pkg.exe"));
}

// Each Open gets its own temporary file, so the two writers' bytes never mix. Whichever writer
// commits last decides the final contents. Both kinds of Durability are exercised here.
TEST_F(AtomicOutput, TwoWritersOfOneTargetNeverShareATemporaryFile) {
    CAtomicOutput first, second;
    std::string error;
    ASSERT_TRUE(first.Open(m_dir / "pkg.exe", error)) << error;
    ASSERT_TRUE(second.Open(m_dir / "pkg.exe", error)) << error;
    Write(first, "first");
    Write(second, "second");
    // Neither writer has committed yet, and the folder began empty, so these two names are the two
    // temporary files.
    EXPECT_EQ(2u, Names().size());
    ASSERT_TRUE(first.Commit(Durability::LeftToSystem, error)) << error;
    EXPECT_EQ("first", Read("pkg.exe"));
    ASSERT_TRUE(second.Commit(Durability::OnDisk, error)) << error;
    EXPECT_EQ(std::vector<std::string>{"pkg.exe"}, Names());
    EXPECT_EQ("second", Read("pkg.exe"));
}

// CreateNew must fail rather than truncate a file that is already there, and it reports EEXIST
// through errno.
TEST_F(AtomicOutput, ANameThatIsTakenIsNeverOverwritten) {
    std::ofstream(m_dir / "taken") << "someone's";
    CFile file;
    EXPECT_FALSE(file.CreateNew(m_dir / "taken"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("someone's", Read("taken"));
}

// Each message starts with the path exactly as the user gave it. It then names the immediate
// parent folder that is missing or not a folder: for missing/deeper it names "missing/deeper", not
// the first missing ancestor. The final check shows a failed Open creates nothing.
TEST_F(AtomicOutput, FailuresNameWhatTheUserGaveAndWhatFailed) {
    std::ofstream(m_dir / "file") << "not a folder";
    struct Case { fs::path target; std::string error; };
    const Case cases[] = {
        {.target = m_dir / "missing" / "pkg.exe",
         .error = (m_dir / "missing" / "pkg.exe").string() + ": the folder " + (m_dir / "missing").string() +
                  " does not exist"},
        {.target = m_dir / "missing" / "deeper" / "pkg.exe",
         .error = (m_dir / "missing" / "deeper" / "pkg.exe").string() + ": the folder " +
                  (m_dir / "missing" / "deeper").string() + " does not exist"},
        {.target = m_dir / "file" / "pkg.exe",
         .error = (m_dir / "file" / "pkg.exe").string() + ": " + (m_dir / "file").string() + " is not a folder"},
    };
    for (const Case& c : cases) {
        CAtomicOutput out;
        std::string error;
        EXPECT_FALSE(out.Open(c.target, error));
        EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ(std::vector<std::string>{"file"}, Names());
}

// Only FolderState::Folder leads to the system's own reason. Missing and NotAFolder get fixed
// texts that blame the folder instead. RenameFailureText's flag picks between "cannot replace the
// existing file" and "cannot rename the finished file".
TEST(AtomicOutputText, FolderOrTheSystemsReason) {
    struct Case { fs::path target; FolderState folder; const char* text; };
    const Case cases[] = {
        {.target = fs::path("out") / "p.exe", .folder = FolderState::Missing,
         .text = "out/p.exe: the folder out does not exist"},
        {.target = fs::path("a.txt") / "p.exe", .folder = FolderState::NotAFolder,
         .text = "a.txt/p.exe: a.txt is not a folder"},
        {.target = "p.exe", .folder = FolderState::Folder, .text = "p.exe: cannot create: Permission denied"},
    };
    for (const Case& c : cases) {
        std::string expected = c.text;
        // The literals are written with '/', and this turns them into backslashes on Windows,
        // where path::string uses the preferred separator.
        std::replace(expected.begin(), expected.end(), '/', static_cast<char>(fs::path::preferred_separator));
        EXPECT_EQ(expected, CreateFailureText(c.target, c.folder, "Permission denied"));
    }
    EXPECT_EQ("p.exe: cannot replace the existing file: Access is denied",
              RenameFailureText("p.exe", true, "Access is denied"));
    EXPECT_EQ("p.exe: cannot rename the finished file to this name: No such file or directory",
              RenameFailureText("p.exe", false, "No such file or directory"));
}

TEST_F(AtomicOutput, AFailedRenameSaysWhatFailed) {
    // The temporary file taken away before the commit: nothing is at the target, and
    // the message says the rename failed and why, not that something was replaced.
    CAtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open(m_dir / "pkg.exe", error)) << error;
    Write(out, "package");
    // No target exists yet, so the single name present must be the temporary file that the next
    // line deletes.
    ASSERT_EQ(1u, Names().size());
    fs::remove(m_dir / Names().at(0));
    EXPECT_FALSE(out.Commit(Durability::LeftToSystem, error));
    // A find result of 0 means the message starts with the target path followed by the rename
    // wording.
    EXPECT_EQ(0u, error.find((m_dir / "pkg.exe").string() + ": cannot rename the finished file to this name: "))
        << error;
    // 6 is the length of "name: ". The message must run past it, so the system's reason is not
    // empty.
    EXPECT_GT(error.size(), error.find("name: ") + 6) << "no reason given: " << error;
    // The failed commit created nothing at the target and left no temporary file.
    EXPECT_TRUE(Names().empty());
}
