#include "force_test_env.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "handles.h"
#include "text.h"

namespace force_test {
namespace {

// Writes a REG_SZ value in HKLM in the given view. The byte count includes the terminating null,
// so "setup.msi" (9 characters) is written as 20 bytes and an empty string as 2.
void SetText(const std::wstring& key, REGSAM view, const std::wstring& name,
             const std::wstring& value) {
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, key, view, name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))))
        << testing::PrintToString(key);
}

// Writes a four-byte REG_DWORD. As in SetText, a failure ends only this helper.
void SetNumber(const std::wstring& key, REGSAM view, const std::wstring& name, DWORD value) {
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, key, view, name, REG_DWORD, &value, sizeof(value)));
}

} // namespace

// Writes one product's records under its packed code: the product key with fixed package code,
// version and advertise flags, its SourceList, a feature list, the upgrade-code listings in both
// the Classes tree and the installer's own tree, and the per-machine UserData product and
// component keys. Every product gets the same fixed values.
void WriteInstallerRecords(const InstallerProduct& p, REGSAM view) {
    const std::wstring product = kClassesInstaller + L"\\Products\\" + p.packedCode;
    SetText(product, view, L"ProductName", p.productName);
    SetText(product, view, L"PackageCode", L"0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    SetNumber(product, view, L"Version", 0x0E000000);
    SetNumber(product, view, L"AdvertiseFlags", 0x184);
    SetText(product + L"\\SourceList", view, L"PackageName", L"setup.msi");
    SetText(kClassesInstaller + L"\\Features\\" + p.packedCode, view, L"Main", L"");
    // Under an upgrade code the product is a value named by its packed code, with empty data. Two
    // products that share an upgrade code therefore become two values in one key.
    SetText(kClassesInstaller + L"\\UpgradeCodes\\" + p.packedUpgrade, view, p.packedCode, L"");
    SetText(kInstaller + L"\\UpgradeCodes\\" + p.packedUpgrade, view, p.packedCode, L"");
    const std::wstring userProduct = kSystemUserData + L"\\Products\\" + p.packedCode;
    SetText(userProduct + L"\\InstallProperties", view, L"DisplayName", p.productName);
    SetText(userProduct + L"\\InstallProperties", view, L"LocalPackage", L"C:\\windows\\Installer\\1a2b.msi");
    SetText(userProduct + L"\\Features", view, L"Main", L"");
    // Each component key gets one value named by the product's packed code. A component shared by
    // two products therefore holds two values, and the removal tests count those values.
    for (const auto& component : p.packedComponents)
        SetText(kSystemUserData + L"\\Components\\" + component, view, p.packedCode,
                L"C:\\Program Files (x86)\\" + p.productName + L"\\file.txt");
}

// Lists the top key of each tree that WriteInstallerRecords writes. Subkeys such as SourceList and
// InstallProperties are covered by their parents. Products that share an upgrade code or a
// component give the same path twice.
std::vector<std::wstring> InstallerRecordKeys(const std::vector<InstallerProduct>& products) {
    std::vector<std::wstring> keys;
    for (const auto& p : products) {
        keys.push_back(kClassesInstaller + L"\\Products\\" + p.packedCode);
        keys.push_back(kClassesInstaller + L"\\Features\\" + p.packedCode);
        keys.push_back(kClassesInstaller + L"\\UpgradeCodes\\" + p.packedUpgrade);
        keys.push_back(kInstaller + L"\\UpgradeCodes\\" + p.packedUpgrade);
        keys.push_back(kSystemUserData + L"\\Products\\" + p.packedCode);
        for (const auto& component : p.packedComponents)
            keys.push_back(kSystemUserData + L"\\Components\\" + component);
    }
    return keys;
}

// Asks only whether the value exists, without its type, data or size. A key that cannot be opened
// counts as lacking the value.
bool HasValue(const std::wstring& key, const std::wstring& name, REGSAM view) {
    zivo::CRegKey handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, handle.Receive()) !=
        ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(handle.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// A key that cannot be opened gives 0, the same result as an empty key.
size_t ValueCount(const std::wstring& key, REGSAM view) {
    zivo::CRegKey handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, handle.Receive()) !=
        ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
    return values;
}

// For code "{X}" the UninstallString becomes "MsiExec.exe /I{X}", stored as REG_EXPAND_SZ.
// DisplayName and InstallLocation are written only when they are not null.
void WriteUninstallEntry(const std::wstring& code, const wchar_t* displayName,
                         const wchar_t* installLocation) {
    const std::wstring key = checker_test::kUninstallKey + L"\\" + code;
    checker_test::CreateKey(key);
    checker_test::SetString(key, L"UninstallString", L"MsiExec.exe /I" + code, REG_EXPAND_SZ);
    if (displayName) checker_test::SetString(key, L"DisplayName", displayName);
    if (installLocation) checker_test::SetString(key, L"InstallLocation", installLocation);
}

CCallLog::CCallLog() : m_path(m_dir.Path() + L"\\calls.log") {
    SetEnvironmentVariableW(L"ZIVO_CALL_LOG", m_path.c_str());
}

// Removing the variable keeps programs started after this object's lifetime from writing into a
// folder that no longer exists.
CCallLog::~CCallLog() { SetEnvironmentVariableW(L"ZIVO_CALL_LOG", nullptr); }

// Splits the file on CRLF and converts each line from UTF-8. "a\r\nb\r\n" gives {"a","b"}: after
// the last CRLF, pos equals the size and no empty line is added. "a\r\nb" gives the same result.
// An empty line in the middle stays as an empty string.
std::vector<std::wstring> CCallLog::Lines() const {
    const std::string text = zivo_test::ReadFileBytes(m_path);
    std::vector<std::wstring> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        lines.push_back(zivo::WideFromBytes(CP_UTF8, line));
        pos = end + 2;
    }
    return lines;
}

// The environment variable stays set, so the next recorder run starts a new file.
void CCallLog::Clear() const { DeleteFileW(m_path.c_str()); }

std::wstring CheckerProgram() { return zivo_test::ProgramPath(L"checker/Vetrago.exe"); }

// The copy runs under the product's own program name, so a call to that program is recorded
// instead of doing its work. A failed copy is only an EXPECT, so the path is returned anyway.
std::wstring CopyRecorder(const std::wstring& folder, const std::wstring& name) {
    const std::wstring target = folder + L"\\" + name;
    EXPECT_TRUE(CopyBuilt(L"tests/products/call_recorder.exe", target)) << "cannot make " << testing::PrintToString(target);
    return target;
}

// The result of creating the parent folder is ignored, because the folder may already exist. Paths
// under tests/products/nkw/ are taken from the programs' build; every other path comes from this
// test program's build.
bool CopyBuilt(const std::wstring& relative, const std::wstring& target) {
    SHCreateDirectoryExW(nullptr, target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
    // The updater library's stand-ins are loaded by the checker: they come from the
    // programs' build, since a library must be of its loader's bitness.
    const bool loadedByChecker = relative.rfind(L"tests/products/nkw/", 0) == 0;
    const std::wstring source = loadedByChecker ? zivo_test::ProgramPath(relative) : zivo_test::BuildPath(relative);
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool CopyOwnBuild(const std::wstring& relative, const std::wstring& target) {
    SHCreateDirectoryExW(nullptr, target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
    const std::wstring source = zivo_test::BuildPath(relative);
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

// CREATE_ALWAYS replaces an existing file. The result is true only when every byte was written, so
// the default text gives a one-byte file.
bool WriteFile(const std::wstring& path, const std::string& text) {
    SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    zivo::CHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// True for any file or folder whose attributes can be read, including a link.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An empty installPath only creates the key and writes no InstallPath value. nkwVariant is a
// folder name such as "full".
void WriteUpdater(const std::wstring& installPath, const wchar_t* nkwVariant, bool withUninstaller) {
    if (!installPath.empty()) checker_test::SetString(kUpdaterKey, L"InstallPath", installPath);
    else checker_test::CreateKey(kUpdaterKey);
    if (nkwVariant) {
        ASSERT_TRUE(CopyBuilt(L"tests/products/nkw/" + std::wstring(nkwVariant) + L"/NKWAPI.dll",
                              installPath + L"\\NKWAPI.dll"));
    }
    if (withUninstaller) CopyRecorder(installPath, L"uninst.exe");
}

// Requires the kept-link line with this exact path and code, the failed delete and the failed
// step, and forbids both the shortcut step and any deletion through the link.
void ExpectStoppedAtKeptLink(const std::vector<std::wstring>& messages, const std::wstring& link) {
    using checker_test::Contains;
    // Opened as itself, the link was not one: Wine opened what it points to.
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] RemoveProgramFiles - link kept, never entered (" + link +
                                       L") code(4390)"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] RemoveProgramFiles - DeleteFileEx bRC:0"));
    EXPECT_TRUE(Contains(messages, L"[ForceUinst] ForceUninstall - RemoveProgramFiles failed"));
    EXPECT_FALSE(Contains(messages, L"[ForceUinst] ForceUninstall - RemoveShortcut..."));
    EXPECT_FALSE(Contains(messages, L"[ForceUinst] DeleteAllFile - DeleteFileEx (" + link + L")"));
}

} // namespace force_test
