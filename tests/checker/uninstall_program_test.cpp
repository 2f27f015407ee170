// Which program an uninstall string names: a table over a made-up file system,
// and the existence predicate against real files.
#include <gtest/gtest.h>

#include <set>

#include "flows/uninstall_program.h"
#include "checker_test_env.h"
#include "test_env.h"

namespace {

// Bare installer names resolve only into this folder.
const std::wstring kSystem = L"C:\\windows\\system32";

struct SCase {
    const wchar_t* line;
    // program is the full path expected from UninstallProgramFor.
    const wchar_t* program;  // empty: nothing starts
};

// isFile only looks names up in the set, so resolution never touches disk. An unquoted line
// resolves to the longest file found at a blank. With both uninst.exe and "uninst.exe -x" present,
// the -x line picks the latter. A quoted path is returned without the lookup, as the Gone case
// shows. Bare installer names keep the case of the file found in the system folder. Relative
// paths, paths rooted without a drive, and paths that climb with .. give nothing.
TEST(UninstallProgram, ResolvesWithoutSearching) {
    const std::set<std::wstring> files = {
        L"C:\\Program.exe",  // a decoy at the first blank
        L"C:\\Program Files\\Old\\uninst.exe",
        L"C:\\Program Files\\Old\\uninst.exe -x",  // a file whose name holds the blank
        L"C:\\Program Files\\Other\\setup.exe",
        L"C:\\windows\\system32\\MsiExec.exe",
        L"C:\\windows\\system32\\msiexec.exe",
        L"\\\\server\\share\\un inst.exe",
    };
    const auto isFile = [&](const std::wstring& path) { return files.count(path) != 0; };
    const SCase cases[] = {
        {L"C:\\Program Files\\Other\\setup.exe -uninst", L"C:\\Program Files\\Other\\setup.exe"},
        {L"C:\\Program Files\\Old\\uninst.exe -x", L"C:\\Program Files\\Old\\uninst.exe -x"},
        {L"C:\\Program Files\\Old\\uninst.exe -y", L"C:\\Program Files\\Old\\uninst.exe"},
        {L"C:\\Program Files\\Old\\uninst.exe", L"C:\\Program Files\\Old\\uninst.exe"},
        {L"  C:\\Program Files\\Old\\uninst.exe\t-y", L"C:\\Program Files\\Old\\uninst.exe"},
        {L"C:\\Program Files\\Gone\\uninst.exe -x", L""},  // never the decoy
        {L"\"C:\\Program Files\\Gone\\uninst.exe\" -x", L"C:\\Program Files\\Gone\\uninst.exe"},
        {L"\"C:\\Program Files\\Old\\uninst.exe\"", L"C:\\Program Files\\Old\\uninst.exe"},
        {L"\"C:\\Program Files\\Old\\uninst.exe -x", L""},  // never closed
        {L"\"\" -x", L""},
        {L"MsiExec.exe /X{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}", L"C:\\windows\\system32\\MsiExec.exe"},
        {L"msiexec /x {code}", L"C:\\windows\\system32\\msiexec.exe"},
        {L"\"MsiExec.exe\" /x", L"C:\\windows\\system32\\MsiExec.exe"},
        {L"setup.exe -uninst", L""},        // not in System32: never the current folder
        {L"Old\\uninst.exe -x", L""},       // relative
        {L"\\Program Files\\Old\\uninst.exe", L""},  // rooted without drive
        {L"..\\system32\\msiexec.exe", L""},
        {L"\\\\server\\share\\un inst.exe /u", L"\\\\server\\share\\un inst.exe"},
        {L"", L""},
        {L"   ", L""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(UninstallProgramFor(c.line, kSystem, isFile), c.program) << c.line;
    // With no system folder, even a bare installer name resolves to nothing.
    EXPECT_EQ(UninstallProgramFor(L"MsiExec.exe /x", L"", isFile), L"");
}

// A real file whose name holds a blank counts as existing. The folder itself and the part of the
// name before the blank do not.
TEST(UninstallProgram, ExistingFileIsAFileNotAFolder) {
    zivo_test::CTempDir folder;
    const std::wstring file = folder.Path() + L"\\un inst.exe";
    ASSERT_TRUE(checker_test::WriteTextFile(file, "x"));
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_FALSE(IsExistingFile(folder.Path()));
    EXPECT_FALSE(IsExistingFile(folder.Path() + L"\\un"));
}

} // namespace
