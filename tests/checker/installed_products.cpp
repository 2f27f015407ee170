#include "installed_products.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "checker_registry.h"
#include "checker_test_env.h"
#include "product_codes.h"
#include "reg_sandbox.h"
#include "system_library.h"

namespace checker_test {

namespace {

const wchar_t* const kStandInCodes[] = {kPackageCode, kStreamer33Code, kBusinessCode, kOtherCode};

} // namespace

std::wstring SystemInstaller() {
    return GetSystemFolder() + L"\\msiexec.exe";
}

std::wstring StandInProduct(const std::wstring& file) {
    return zivo_test::BuildPath(L"tests/products/" + file);
}

// The install is quiet (/qn), and properties are appended raw, for example L"CA_SERVERMODE=2".
// Only exit code 0 counts as success, so 3010 counts as failure.
bool InstallStandIn(const std::wstring& msiFile, const std::wstring& properties) {
    const auto result = zivo_test::RunAndWait(L"\"" + SystemInstaller() + L"\" /i \"" +
                                              StandInProduct(msiFile) + L"\" /qn " + properties);
    return result.finished && result.exitCode == 0;
}

// Only products registered in the 32-bit uninstall view are removed. msiexec's exit code is
// ignored.
void RemoveStandIns() {
    for (const wchar_t* code : kStandInCodes) {
        if (RawKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + L"\\" + code, KEY_WOW64_32KEY))
            zivo_test::RunAndWait(L"\"" + SystemInstaller() + L"\" /x " + code + L" /qn");
    }
}

// EXPECT rather than ASSERT records a failed copy and lets construction finish. An empty setupIni
// means the fixture's setup.ini is copied unchanged.
CWorkFolder::CWorkFolder(const std::wstring& msiFile, const std::string& setupIni) {
    EXPECT_TRUE(CopyFileW(zivo_test::ProgramPath(L"checker/Vetrago.exe").c_str(),
                          File(L"Vetrago.exe").c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(StandInProduct(msiFile).c_str(), File(L"setup.msi").c_str(), FALSE))
        << "stand-in " << testing::PrintToString(msiFile) << " is not built";
    EXPECT_TRUE(CopyFileW(FixturePath(L"uninst.iss").c_str(), File(L"uninst.iss").c_str(), FALSE));
    if (setupIni.empty())
        EXPECT_TRUE(CopyFileW(FixturePath(L"setup.ini").c_str(), File(L"setup.ini").c_str(), FALSE));
    else
        EXPECT_TRUE(WriteTextFile(File(L"setup.ini"), setupIni));
}

// Callers wrap this in ASSERT_TRUE; it is true only when the checker ended with exactly the
// expected code.
bool CWorkFolder::RunChecker(const std::wstring& options, DWORD expectedExitCode, DWORD timeoutMs) const {
    const auto result =
        zivo_test::RunAndWait(L"\"" + File(L"Vetrago.exe") + L"\" " + options, Path(), timeoutMs);
    EXPECT_TRUE(result.finished) << "the checker did not end";
    EXPECT_EQ(result.exitCode, expectedExitCode);
    return result.finished && result.exitCode == expectedExitCode;
}

// run.bat forwards all its arguments to Vetrago.exe. The five files are named relative to Path(),
// so they must already be staged. An empty result signals failure.
std::wstring CWorkFolder::BuildPackage(const std::wstring& name) const {
    if (!WriteTextFile(File(L"run.bat"), "Vetrago.exe %*")) return {};
    const std::wstring package = File(name);
    const auto result = zivo_test::RunAndWait(
        L"\"" + zivo_test::BuildPath(L"tools/ostrel-pack/ostrel-pack.exe") + L"\" build --launcher \"" +
            zivo_test::ProgramPath(L"launcher/Ostrel.exe") + L"\" --out \"" + package +
            L"\" setup.msi run.bat setup.ini Vetrago.exe uninst.iss",
        Path());
    EXPECT_TRUE(result.finished && result.exitCode == 0) << "ostrel-pack build failed";
    return result.finished && result.exitCode == 0 ? package : std::wstring();
}

// Each change replaces only the first occurrence of its text. Changes apply in order, so a later
// one sees the text the earlier ones produced.
std::string ShippedIniWith(const std::vector<TextChange>& changes) {
    std::string text = zivo_test::ReadFileBytes(FixturePath(L"setup.ini"));
    for (const TextChange& change : changes) {
        const size_t at = text.find(change.from);
        EXPECT_NE(at, std::string::npos) << change.from;
        if (at != std::string::npos) text.replace(at, change.from.size(), change.to);
    }
    return text;
}

std::vector<std::string> InstallerProperties(const std::wstring& logPath) {
    const std::string text = zivo_test::ReadFileBytes(logPath);
    std::vector<std::string> properties;
    const std::string tag = "Property(S): ";
    // "Property(S): UILevel = 5\r\n" yields "UILevel = 5".
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const size_t end = text.find_first_of("\r\n", at);
        properties.push_back(text.substr(at + tag.size(), end - at - tag.size()));
    }
    return properties;
}

bool HasProperty(const std::vector<std::string>& properties, const std::string& nameAndValue) {
    return std::find(properties.begin(), properties.end(), nameAndValue) != properties.end();
}

// Matching on "name = " keeps "REINSTALL" from matching "REINSTALLMODE = vomus".
bool HasPropertyNamed(const std::vector<std::string>& properties, const std::string& name) {
    return std::any_of(properties.begin(), properties.end(),
                       [&name](const std::string& p) { return p.rfind(name + " = ", 0) == 0; });
}

} // namespace checker_test
