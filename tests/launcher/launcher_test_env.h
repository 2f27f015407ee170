#pragma once
// Surroundings of the launcher tests: a private temporary folder (where the
// launcher puts "unpack.log" and, in this process, its working folders),
// packages made by ostrel-pack, and the launcher log read back line by line.
#include <windows.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "test_env.h"

namespace launcher_test {

// A private temporary folder, where the launcher puts "unpack.log"; the working
// folders this process makes ("unpack." and random hex digits) go there too while
// it lives, in place of the system's temporary folder, which is shared.
class CPrivateTemp : public zivo_test::CPrivateTemp {
public:
    CPrivateTemp();
    // Closes the launcher log this process kept open in the folder, and sends
    // working folders back where they went before.
    ~CPrivateTemp() override;
    // The names of the working folders in it.
    std::set<std::wstring> WorkingFolders() const;
    // The one working folder in it (a test failure when there are several); empty
    // when there is none.
    std::wstring UnpackDir() const;
    std::wstring LogPath() const { return Path() + L"\\unpack.log"; }
    // A folder beside the working folder for the test's own inputs.
    std::wstring Inputs() const;
private:
    const CPrivateTemp* m_pOuter;
};

// The working folders ("unpack." and 32 hex digits) directly in a folder, by name.
std::set<std::wstring> WorkingFoldersIn(const std::wstring& parent);

// The launcher image of the programs' build (zivo_test::ProgramPath).
std::wstring LauncherImage();
// A file of the packages the launcher_run_packages fixture built around that image.
std::wstring RunPackagePath(const std::wstring& relative);

// "ostrel-pack build" with the launcher of this build; false (and a test failure
// naming the tool's exit code) when the tool refused.
bool BuildPackage(const std::wstring& out, const std::vector<std::wstring>& files);

void WriteBytes(const std::wstring& path, const std::string& bytes);
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
// Distinct, reproducible content of n bytes.
std::string Pattern(size_t n, unsigned seed);

// The lines of a UTF-16LE log with CR LF line ends.
std::vector<std::wstring> ReadLogLines(const std::wstring& path);
// The message of a launcher log line, without "[pid]date time  " and " (Last=n)";
// empty when the line is not of that form.
std::wstring MessageOf(const std::wstring& line);
// Messages of every line, in order.
std::vector<std::wstring> LogMessages(const std::wstring& path);

bool PathExists(const std::wstring& path);

// A user process racing the launcher: a host shell that swaps `folder` for a link
// to `target` and back, over and over, until Stop (or the end of the object). Its
// files lie in `scratch`.
class CHostSwapper {
public:
    CHostSwapper(const std::wstring& folder, const std::wstring& target, const std::wstring& scratch);
    ~CHostSwapper() { Stop(); }
    CHostSwapper(const CHostSwapper&) = delete;
    CHostSwapper& operator=(const CHostSwapper&) = delete;
    void Stop() const;
private:
    std::wstring m_scratch;
};

} // namespace launcher_test
