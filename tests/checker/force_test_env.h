#pragma once
// Machine state for forced-removal tests: Windows Installer records of the shape
// Wine's msiexec writes, uninstall entries, a product folder with recording
// service stand-ins, the updater with its library stand-in, and the call log.
#include <windows.h>

#include <string>
#include <vector>

#include "reg_sandbox.h"
#include "test_env.h"

namespace force_test {

inline const std::wstring kClassesInstaller = L"SOFTWARE\\Classes\\Installer";
inline const std::wstring kInstaller = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";
inline const std::wstring kSystemUserData = kInstaller + L"\\UserData\\S-1-5-18";
inline const std::wstring kFolders = kInstaller + L"\\Folders";
inline const std::wstring kUpdaterKey = L"Software\\Vantelo Inc.\\Vantelo Software Updater";

// One product's records, by the names Windows Installer files them under.
struct InstallerProduct {
    std::wstring packedCode;     // key name of the product records
    std::wstring productName;    // ProductName
    std::wstring packedUpgrade;  // upgrade-code key listing the product
    std::vector<std::wstring> packedComponents;
};

// Writes the product's records in one view (KEY_WOW64_64KEY or KEY_WOW64_32KEY).
void WriteInstallerRecords(const InstallerProduct& product, REGSAM view);
// Every key WriteInstallerRecords writes for these products, for a sandbox.
std::vector<std::wstring> InstallerRecordKeys(const std::vector<InstallerProduct>& products);
bool HasValue(const std::wstring& key, const std::wstring& name, REGSAM view);
size_t ValueCount(const std::wstring& key, REGSAM view);

// The uninstall entry the removal reads (32-bit view); null leaves a value out.
void WriteUninstallEntry(const std::wstring& code, const wchar_t* displayName,
                         const wchar_t* installLocation);

// While it lives, the product stand-ins started by this process (and their
// children) record their calls in a private file.
class CCallLog {
public:
    CCallLog();
    ~CCallLog();
    CCallLog(const CCallLog&) = delete;
    CCallLog& operator=(const CCallLog&) = delete;
    std::vector<std::wstring> Lines() const;
    void Clear() const;

private:
    zivo_test::CTempDir m_dir;
    std::wstring m_path;
};

// Checks the check log of a forced removal that met a link at `link` which Wine
// would not let it delete as a link: the link is named as kept, the program-files
// step fails, nothing was handed to the shell through the link and the removal
// stopped before the shortcuts.
void ExpectStoppedAtKeptLink(const std::vector<std::wstring>& messages, const std::wstring& link);

// The built checker: the program that makes the updater library's calls for a
// removal driven in a test program.
std::wstring CheckerProgram();

// The call recorder under another name.
std::wstring CopyRecorder(const std::wstring& folder, const std::wstring& name);
bool CopyBuilt(const std::wstring& relative, const std::wstring& target);
// The same file of this test program's own build: for a library this process loads
// itself, which must be of its bitness whichever programs the run starts.
bool CopyOwnBuild(const std::wstring& relative, const std::wstring& target);
bool WriteFile(const std::wstring& path, const std::string& text = "x");
bool Exists(const std::wstring& path);

// The updater: InstallPath, a platform key, NKWAPI.dll (a variant folder of the
// built stand-ins, or none) and uninst.exe (or none) in its folder.
void WriteUpdater(const std::wstring& installPath, const wchar_t* nkwVariant, bool withUninstaller);

} // namespace force_test
