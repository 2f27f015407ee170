#pragma once
// The Windows Installer command line of the package install, as plain data in and
// text out.
#include <windows.h>

#include <string>

// How msiexec is run: a fresh install, an upgrade over removed editions, or an
// upgrade in place. Fixed values, passed on as int.
enum SetupMode {
    SETUP_MODE_NEW = 0,
    SETUP_MODE_UPGRADE = 1,
    SETUP_MODE_MINOR = 2,
};

struct SSetupCommandInput {
    int nMode = 0;               // SETUP_MODE_NEW, _UPGRADE or _MINOR
    BOOL bSilent = FALSE;
    bool bPackageNewer = false;  // the package is strictly newer than the first installed product
    std::wstring strLogPath;     // the installer's verbose log
    int nServerMode = 0;         // CA_SERVERMODE for modes 1 and 2
    std::wstring strExtraProperties;
    std::wstring strUserInfo;
};

std::wstring BuildSetupCommand(const SSetupCommandInput& input);

// The service of a product replaced by force is set up after a silent install,
// while a console user exists and the first installed product had no Windows
// Installer entry.
bool IsSetupSpecialCase(bool bHasInstalledProducts, bool bConsoleUserToken,
                        int nFirstUsesMsiInstaller, BOOL bSilent);

// The value of the /L option as the installer log path: one enclosing pair of
// double quotes is dropped; false when a double quote is still left, since it
// would end the quoted path and add arguments to the install command.
bool CleanLogPathOption(const std::wstring& value, std::wstring& path);
