/*
 * Checks the installer command line that BuildSetupCommand builds from install mode, silence,
 * package age, log path, server mode, extra properties and user info. It also covers three
 * helpers: the special-case predicate, the cleaning of a quoted log path, and the mapping of a
 * command to the installer in the system folder. Expected strings are compared whole, so any
 * change in the order, spacing or quoting of the pieces fails them.
 */
#include <gtest/gtest.h>

#include "base/process_launch.h"
#include "flows/setup_command.h"
#include "flows/setup_runner.h"

namespace {

const std::wstring kLog = L"C:\\Temp\\Vetra.log.txt";

// expected holds %s where the log path goes. It leaves out the " CA_EXTPATH=1" tail that every
// built command ends with.
struct CommandCase {
    int mode;
    BOOL silent;
    bool packageNewer;
    const wchar_t* expected;  // before the common tail
};

// Worked through the table: NEW never carries CA_SERVERMODE. UPGRADE adds CA_UPGRADE=1 before the
// silence switch and CA_SERVERMODE=0 after the log. MINOR with a newer package adds the REINSTALL
// properties and CA_UPGRADE=1. MINOR with the same version adds neither, and when interactive it
// also drops /qb!.
TEST(BuildSetupCommand, BaseCommandByModeSilenceAndVersion) {
    const CommandCase cases[] = {
        {.mode = SETUP_MODE_NEW, .silent = TRUE, .packageNewer = false,
         .expected = L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"%s\""},
        {.mode = SETUP_MODE_NEW, .silent = FALSE, .packageNewer = true,
         .expected = L"msiexec /norestart /i \"setup.msi\" /qb! /l*v \"%s\""},
        {.mode = SETUP_MODE_UPGRADE, .silent = TRUE, .packageNewer = false,
         .expected = L"msiexec /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn /l*v \"%s\" CA_SERVERMODE=0"},
        {.mode = SETUP_MODE_UPGRADE, .silent = FALSE, .packageNewer = false,
         .expected = L"msiexec /norestart /i \"setup.msi\" CA_UPGRADE=1 /qb! /l*v \"%s\" CA_SERVERMODE=0"},
        {.mode = SETUP_MODE_MINOR, .silent = TRUE, .packageNewer = true,
         .expected = L"msiexec /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus "
                     L"MSIENFORCEUPGRADECOMPONENTRULES=1 CA_UPGRADE=1 /qn /l*v \"%s\" CA_SERVERMODE=0"},
        {.mode = SETUP_MODE_MINOR, .silent = FALSE, .packageNewer = true,
         .expected = L"msiexec /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus "
                     L"MSIENFORCEUPGRADECOMPONENTRULES=1 CA_UPGRADE=1 /qb! /l*v \"%s\" CA_SERVERMODE=0"},
        {.mode = SETUP_MODE_MINOR, .silent = TRUE, .packageNewer = false,
         .expected = L"msiexec /norestart /i \"setup.msi\" /qn /l*v \"%s\" CA_SERVERMODE=0"},
        // The same version, interactive: the installer's full interface.
        {.mode = SETUP_MODE_MINOR, .silent = FALSE, .packageNewer = false,
         .expected = L"msiexec /norestart /i \"setup.msi\" /l*v \"%s\" CA_SERVERMODE=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SSetupCommandInput in;
        in.nMode = c.mode;
        in.bSilent = c.silent;
        in.bPackageNewer = c.packageNewer;
        in.strLogPath = kLog;
        std::wstring expected = c.expected;
        // The path is put in by hand instead of by formatting, so a % in the path could not be
        // read as a format directive.
        expected.replace(expected.find(L"%s"), 2, kLog);
        // The tail is appended here so the table only has to list what differs between cases.
        EXPECT_EQ(BuildSetupCommand(in), expected + L" CA_EXTPATH=1");
    }
}

TEST(BuildSetupCommand, TailOfServerModePropertiesAndUserInformation) {
    SSetupCommandInput in;
    in.strLogPath = L"C:\\100%s\\log.txt";  // the path goes in as it is, not as a format
    in.nServerMode = 2;
    in.strExtraProperties = L"CA_ONEUSERMODE=1";
    // Double quotes inside the user information must come out as single quotes within
    // USERINFO="...". The comma and the rest of the text stay as they are.
    in.strUserInfo = L"Ann \"Admin\" Lee,infra_gen=x";
    // A new install never carries the server mode.
    EXPECT_EQ(BuildSetupCommand(in),
              L"msiexec /norestart /i \"setup.msi\" /qb! /l*v \"C:\\100%s\\log.txt\" CA_EXTPATH=1 "
              L"CA_ONEUSERMODE=1 USERINFO=\"Ann 'Admin' Lee,infra_gen=x\"");
    // The first build showed that a default input builds as a new, non-silent install. Switching
    // to UPGRADE with silence brings in CA_UPGRADE=1 and /qn.
    in.nMode = SETUP_MODE_UPGRADE;
    in.bSilent = TRUE;
    in.nServerMode = -1;  // printed signed
    in.strExtraProperties.clear();
    in.strUserInfo.clear();
    // The server mode comes before CA_EXTPATH=1. Empty extra properties and empty user information
    // add nothing, not even a blank.
    EXPECT_EQ(BuildSetupCommand(in),
              L"msiexec /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn /l*v \"C:\\100%s\\log.txt\" "
              L"CA_SERVERMODE=-1 CA_EXTPATH=1");
}

// Returns true only when all four conditions hold. Each false case flips exactly one argument from
// the true case.
TEST(IsSetupSpecialCase, OnlySilentOverAnInstallShieldEditionWithAConsoleUser) {
    EXPECT_TRUE(IsSetupSpecialCase(true, true, 0, TRUE));
    EXPECT_FALSE(IsSetupSpecialCase(false, true, 0, TRUE));  // new install
    EXPECT_FALSE(IsSetupSpecialCase(true, false, 0, TRUE));  // no console user
    EXPECT_FALSE(IsSetupSpecialCase(true, true, 1, TRUE));   // Windows Installer edition
    EXPECT_FALSE(IsSetupSpecialCase(true, true, 0, FALSE));  // interactive
}

// On refusal the output path must keep its old value. A lone pair of quotes is accepted and gives
// an empty path.
TEST(CleanLogPathOption, OneEnclosingPairOfQuotesGoesAndAnyOtherQuoteIsRefused) {
    const struct {
        const wchar_t* value;
        bool ok;
        const wchar_t* path;
    } cases[] = {
        {.value = L"C:\\logs\\i.log", .ok = true, .path = L"C:\\logs\\i.log"},
        {.value = L"\"C:\\my logs\\i.log\"", .ok = true, .path = L"C:\\my logs\\i.log"},
        {.value = L"\"\"", .ok = true, .path = L""},
        {.value = L"\"C:\\a.log\" /qb TRANSFORMS=\"x.mst\"", .ok = false, .path = L""},
        {.value = L"C:\\a\"b.log", .ok = false, .path = L""},
        {.value = L"\"C:\\unclosed.log", .ok = false, .path = L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::wstring path = L"unchanged";
        EXPECT_EQ(CleanLogPathOption(c.value, path), c.ok);
        EXPECT_EQ(path, c.ok ? c.path : L"unchanged");
    }
}

// The bare installer name matches in any case, with or without .exe, and always maps to the
// lowercase msiexec.exe in the given folder. A path, a longer name, an extra extension or an empty
// system folder all give an empty result.
TEST(SystemInstallerFor, OnlyTheBareInstallerNameIsTakenFromTheSystemFolder) {
    const std::wstring system = L"C:\\windows\\system32";
    const std::wstring installer = system + L"\\msiexec.exe";
    EXPECT_EQ(SystemInstallerFor(L"msiexec /norestart /i \"setup.msi\"", system), installer);
    EXPECT_EQ(SystemInstallerFor(L"MsiExec.exe /X{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61} /qn", system),
              installer);
    EXPECT_EQ(SystemInstallerFor(L"MSIEXEC", system), installer);
    EXPECT_EQ(SystemInstallerFor(L"msiexecx.exe /i a.msi", system), L"");
    EXPECT_EQ(SystemInstallerFor(L"msiexec.exe.bat /i", system), L"");
    EXPECT_EQ(SystemInstallerFor(L"\"C:\\Program Files\\App\\setup.exe\" -removeonly", system), L"");
    EXPECT_EQ(SystemInstallerFor(L"C:\\evil\\msiexec.exe /i", system), L"");
    EXPECT_EQ(SystemInstallerFor(L"msiexec /i a.msi", L""), L"");
}

} // namespace
