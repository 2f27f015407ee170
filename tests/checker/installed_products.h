#pragma once
// Real installs for the checker's end-to-end tests: the stand-in MSI packages of
// tests/products installed and removed by the system's msiexec, and a working
// folder laid out as the launcher leaves it.
#include <windows.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace checker_test {

// The streamer's earlier release line (streamer-3.3.msi).
inline constexpr wchar_t kStreamer33Code[] = L"{3D1F5A7C-9B2E-4C86-A4D0-7E6B8F2C1A95}";

std::wstring SystemInstaller();
// A built stand-in product (tests/products), as a Windows path.
std::wstring StandInProduct(const std::wstring& file);
// msiexec /i of a stand-in MSI, silent; properties are appended as they are.
bool InstallStandIn(const std::wstring& msiFile, const std::wstring& properties = L"");
// Removes every stand-in product still registered, so the next test starts clean.
void RemoveStandIns();

// The unpacked package: Vetrago.exe, setup.ini, setup.msi and uninst.iss in a
// fresh folder, the checker's current folder when it runs.
class CWorkFolder {
public:
    // msiFile: the stand-in MSI that becomes setup.msi; setupIni: its text, empty
    // for the shipped file.
    CWorkFolder(const std::wstring& msiFile, const std::string& setupIni = "");
    const std::wstring& Path() const { return m_dir.Path(); }
    std::wstring File(const std::wstring& name) const { return Path() + L"\\" + name; }
    // Vetrago.exe with these options, current folder = this folder; false (and a
    // test failure naming the code) when it did not end within the time limit or
    // ended with another exit code than expected.
    bool RunChecker(const std::wstring& options, DWORD expectedExitCode = ERROR_SUCCESS,
                    DWORD timeoutMs = 90000) const;
    // The folder's files with the delivered run.bat ("Vetrago.exe %*") packed by the
    // build's ostrel-pack behind its launcher; the package's path, empty on failure.
    std::wstring BuildPackage(const std::wstring& name) const;

private:
    zivo_test::CTempDir m_dir;
};

// One replacement in a text.
struct TextChange {
    std::string from;
    std::string to;
};

// The shipped setup.ini with each change made (at the first place its text appears).
std::string ShippedIniWith(const std::vector<TextChange>& changes);

// The "Property(S): NAME = value" lines of an installer log, as "NAME = value".
std::vector<std::string> InstallerProperties(const std::wstring& logPath);
bool HasProperty(const std::vector<std::string>& properties, const std::string& nameAndValue);
bool HasPropertyNamed(const std::vector<std::string>& properties, const std::string& name);

} // namespace checker_test
