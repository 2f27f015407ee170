/*
 * Keeps a stack of private temporary folders for launcher tests and points the launcher's working
 * folders at the innermost live one through ostrel::SetWorkingFolderSurroundings, handing them
 * back to the outer folder when it ends. Around that sit helpers that find working folders by
 * name, build packages by running ostrel-pack, write test files and reproducible byte patterns,
 * and read the launcher's UTF-16LE log back as messages. CHostSwapper runs a host shell loop that
 * keeps swapping a folder with a symbolic link. It is started and stopped through marker files
 * "running", "stop" and "stopped" in a scratch folder.
 */
#include "launcher_test_env.h"

#include <gtest/gtest.h>

#include <regex>

#include "unpack_folder.h"
#include "utility.h"

namespace launcher_test {

using zivo_test::Quoted;

namespace {

// The innermost live folder, or null when there is none. Each constructor pushes and each
// destructor pops, so these objects must end in reverse order of their making, or a folder that
// has already ended would be restored.
const CPrivateTemp* g_pInnermost = nullptr;

// Null clears the surroundings given to the launcher; otherwise working folders go directly into
// the folder's Path().
void SendWorkingFoldersTo(const CPrivateTemp* pTemp) {
    if (pTemp == nullptr) {
        ostrel::SetWorkingFolderSurroundings(nullptr);
        return;
    }
    // pszParent points into this local string, which ends when the function returns.
    const std::wstring parent = pTemp->Path();
    ostrel::WorkingFolderSurroundings surroundings;
    surroundings.pszParent = parent.c_str();
    ostrel::SetWorkingFolderSurroundings(&surroundings);
}

} // namespace

// m_pOuter takes the old innermost before this object replaces it. A failure to create the inputs
// folder is not checked.
CPrivateTemp::CPrivateTemp() : m_pOuter(g_pInnermost) {
    CreateDirectoryW(Inputs().c_str(), nullptr);
    g_pInnermost = this;
    SendWorkingFoldersTo(this);
}

// Runs before the base class destructor, so the log this process keeps open in the folder is
// closed before the base class handles the folder.
CPrivateTemp::~CPrivateTemp() {
    CUtility::CloseLog();
    g_pInnermost = m_pOuter;
    SendWorkingFoldersTo(m_pOuter);
}

std::set<std::wstring> WorkingFoldersIn(const std::wstring& parent) {
    // FindFirstFileW's "unpack.*" also matches the file "unpack.log"; the directory test and this
    // whole-name match keep only folders named "unpack." plus exactly 32 lowercase hex digits.
    static const std::wregex name(LR"(unpack\.[0-9a-f]{32})");
    std::set<std::wstring> folders;
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((parent + L"\\unpack.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return folders;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && std::regex_match(data.cFileName, name))
            folders.insert(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return folders;
}

std::set<std::wstring> CPrivateTemp::WorkingFolders() const { return WorkingFoldersIn(Path()); }

// With several folders the test fails without stopping, and the lexicographically first name is
// still returned.
std::wstring CPrivateTemp::UnpackDir() const {
    const std::set<std::wstring> folders = WorkingFolders();
    EXPECT_LE(folders.size(), 1u) << "more than one working folder";
    return folders.empty() ? std::wstring() : Path() + L"\\" + *folders.begin();
}

std::wstring CPrivateTemp::Inputs() const { return Path() + L"\\inputs"; }

std::wstring LauncherImage() { return zivo_test::ProgramPath(L"launcher/Ostrel.exe"); }

std::wstring RunPackagePath(const std::wstring& relative) {
    // ShippedPrograms selects which tree the packages are taken from.
    return zivo_test::BuildPath(std::wstring(zivo_test::ShippedPrograms() ? L"win32-made/run_packages/"
                                                                          : L"tests/launcher/run_packages/") +
                                relative);
}

// Runs ostrel-pack.exe build --launcher <image> --out <out> followed by each file, all quoted, and
// waits. It succeeds only when the tool started, finished and exited with 0.
bool BuildPackage(const std::wstring& out, const std::vector<std::wstring>& files) {
    std::wstring command = Quoted(zivo_test::BuildPath(L"tools/ostrel-pack/ostrel-pack.exe")) + L" build --launcher " +
                           Quoted(LauncherImage()) + L" --out " + Quoted(out);
    for (const auto& file : files) command += L" " + Quoted(file);
    const zivo_test::RunResult result = zivo_test::RunAndWait(command);
    EXPECT_TRUE(result.started && result.finished && result.exitCode == 0)
        << "ostrel-pack build failed (exit code " << result.exitCode << ")";
    return result.started && result.finished && result.exitCode == 0;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A fatal assertion in a void helper returns from this helper only; the calling test goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write the test file";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A linear congruential sequence, one output byte per step taken from bits 16 to 23 of the state;
// the same n and seed always give the same bytes, and different seeds start from different states
// (seed 0 starts at 1).
std::string Pattern(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 16);
    }
    return bytes;
}

// Splits on CR LF. Text after the last CR LF is dropped and fails the test; an empty file gives no
// lines and passes, since start and size are both 0.
std::vector<std::wstring> ReadLogLines(const std::wstring& path) {
    const std::wstring text = zivo_test::ReadUtf16File(path);
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the log does not end in CR LF";
    return lines;
}

std::wstring MessageOf(const std::wstring& line) {
    // Requires "[digits]", a date and time, two blanks, then the message, and " (Last=n)" with an
    // optional minus sign at the very end; the greedy group takes everything between.
    static const std::wregex form(LR"(^\[\d+\]\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (.*) \(Last=-?\d+\)$)");
    std::wsmatch match;
    return std::regex_match(line, match, form) ? match[1].str() : L"";
}

std::vector<std::wstring> LogMessages(const std::wstring& path) {
    std::vector<std::wstring> messages;
    // A line that does not match still adds an empty message, so the messages stay aligned with
    // the log's lines.
    for (const auto& line : ReadLogLines(path)) {
        EXPECT_NE(MessageOf(line), L"") << "not a launcher log line";
        messages.push_back(MessageOf(line));
    }
    return messages;
}

bool PathExists(const std::wstring& path) {
    // True for files and for folders alike.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using zivo_test::StartHostProgram;
using zivo_test::UnixPath;
using zivo_test::WaitForPath;

CHostSwapper::CHostSwapper(const std::wstring& folder, const std::wstring& target, const std::wstring& scratch)
    : m_scratch(scratch) {
    const std::wstring unixFolder = Quoted(UnixPath(folder));
    // In scratch it makes "link" pointing at target, marks "running", and until "stop" appears
    // repeats: folder to "parked", link to folder, folder back to link, parked back to folder.
    // When a mv fails the rest of that round is skipped; at the end it marks "stopped".
    const std::wstring script = L"cd " + Quoted(UnixPath(scratch)) + L" && ln -s " + Quoted(UnixPath(target)) +
                                L" link && touch running && while [ ! -e stop ]; do mv -T " + unixFolder +
                                L" parked 2>/dev/null && mv -T link " + unixFolder + L" && mv -T " + unixFolder +
                                L" link && mv -T parked " + unixFolder + L"; done; touch stopped";
    // When the shell cannot be started, nothing is waited for and no failure is raised here.
    if (StartHostProgram(L"/bin/sh -c " + Quoted(script))) {
        EXPECT_TRUE(WaitForPath(scratch + L"\\running")) << "the swapping shell did not start";
    }
}

void CHostSwapper::Stop() const {
    // Returns at once when the shell has already stopped or never ran, so calling Stop and then
    // the destructor is harmless.
    if (PathExists(m_scratch + L"\\stopped") || !PathExists(m_scratch + L"\\running")) return;
    HANDLE stop = CreateFileW((m_scratch + L"\\stop").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (stop != INVALID_HANDLE_VALUE) CloseHandle(stop);
    EXPECT_TRUE(WaitForPath(m_scratch + L"\\stopped")) << "the swapping shell did not stop";
}

} // namespace launcher_test
