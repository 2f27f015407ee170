#pragma once
// Surroundings of the launcher tests: a private temporary folder (where the
// launcher puts "unpack" and "unpack.log"), packages made by ostrel-pack, and the
// launcher log read back line by line.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "test_env.h"

namespace launcher_test {

// A private temporary folder, where the launcher puts "unpack" and "unpack.log".
class CPrivateTemp : public zivo_test::CPrivateTemp {
public:
    CPrivateTemp();
    // Closes the launcher log this process kept open in the folder.
    ~CPrivateTemp() override;
    std::wstring UnpackDir() const { return Path() + L"\\unpack"; }
    std::wstring LogPath() const { return Path() + L"\\unpack.log"; }
    // A folder beside "unpack" for the test's own inputs.
    std::wstring Inputs() const;
};

// The launcher image of this build.
std::wstring LauncherImage();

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
