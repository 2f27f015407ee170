#pragma once
// Taking a product off the books of the maker's software updater: its library
// NKWAPI.dll unregisters product and platform, its uninstaller "uninst.exe" ends
// the platform. Nothing here stops a removal.
#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "forced/updater_calls_protocol.h"
#include "handles.h"

// The library's entry points, resolved by these names in this order (the names
// are the library's own, misspellings included).
inline constexpr const char* kUpdaterEntryNames[] = {
    "PlatformRegster",          "PlatformUnregister",       "GlobalGetSpeedLimit",
    "PlatformGetSpeedLimit",    "PlatformSetSpeedLimit",    "ProductInstall",
    "PlatformEnableUpgradeEx",  "PlatformIsUpgradeExEnabled", "ProductGetDownloadedPath",
    "ProductGetVersion",        "ProductUnregister",        "ProductInstallNoWait",
    "ProductUninstallNoWait",   "ProductRegister",          "PlatformSetInformation",
    "PlatfromIsNeverRemindMe",
};
inline constexpr size_t kUpdaterEntryCount = sizeof(kUpdaterEntryNames) / sizeof(kUpdaterEntryNames[0]);

// Where each entry point stands in kUpdaterEntryNames and UpdaterApi::entries.
enum UpdaterEntry {
    UPDATER_PLATFORM_REGISTER,
    UPDATER_PLATFORM_UNREGISTER,
    UPDATER_GLOBAL_GET_SPEED_LIMIT,
    UPDATER_PLATFORM_GET_SPEED_LIMIT,
    UPDATER_PLATFORM_SET_SPEED_LIMIT,
    UPDATER_PRODUCT_INSTALL,
    UPDATER_PLATFORM_ENABLE_UPGRADE_EX,
    UPDATER_PLATFORM_IS_UPGRADE_EX_ENABLED,
    UPDATER_PRODUCT_GET_DOWNLOADED_PATH,
    UPDATER_PRODUCT_GET_VERSION,
    UPDATER_PRODUCT_UNREGISTER,
    UPDATER_PRODUCT_INSTALL_NO_WAIT,
    UPDATER_PRODUCT_UNINSTALL_NO_WAIT,
    UPDATER_PRODUCT_REGISTER,
    UPDATER_PLATFORM_SET_INFORMATION,
    UPDATER_PLATFORM_IS_NEVER_REMIND_ME,
    UPDATER_ENTRY_COUNT,
};
static_assert(UPDATER_ENTRY_COUNT == kUpdaterEntryCount, "one index for every entry name");
// The two entries the removal calls must sit at their names.
static_assert(std::string_view(kUpdaterEntryNames[UPDATER_PRODUCT_UNREGISTER]) == "ProductUnregister");
static_assert(std::string_view(kUpdaterEntryNames[UPDATER_PLATFORM_UNREGISTER]) == "PlatformUnregister");

using ProductUnregisterFn = int(WINAPI*)(const wchar_t* pszPlatform, const wchar_t* pszProduct);
using PlatformUnregisterFn = int(WINAPI*)(const wchar_t* pszPlatform);

// The bound library: unloaded when the object goes.
struct UpdaterApi {
    zivo::CLibrary module;
    std::array<FARPROC, kUpdaterEntryCount> entries{};

    ProductUnregisterFn ProductUnregister() const {
        return reinterpret_cast<ProductUnregisterFn>(
            reinterpret_cast<void*>(entries[UPDATER_PRODUCT_UNREGISTER]));
    }
    PlatformUnregisterFn PlatformUnregister() const {
        return reinterpret_cast<PlatformUnregisterFn>(
            reinterpret_cast<void*>(entries[UPDATER_PLATFORM_UNREGISTER]));
    }
};

// Loads the library by its full path so that its own dependencies come from its
// folder and System32, never from the current folder. 1 when it loaded and all
// entry points were found; otherwise nothing stays loaded and the last error says why.
int LoadUpdaterApi(const std::wstring& strLibraryPath, UpdaterApi& api);
// The load flags: the search-directory flags where the system has them (Windows 8,
// and Vista/7 with the update that brought AddDllDirectory), else the altered search
// path of the library's own folder.
DWORD UpdaterLibraryLoadFlags(bool bHasSearchDirectoryFlags);

// The updater's install folder ("InstallPath"); 1 when it is not empty.
int GetUpdaterInstallPath(std::wstring& strPath);

// Updater names by the platform keys present, for a settings key that lacks them.
// 1 and both names set by the first row that applies; 0 leaves them untouched.
int ChooseNkwNamesByPlatform(const std::function<bool(const std::wstring&)>& platformExists,
                             DWORD dwCloudEnable, std::wstring& strName, std::wstring& strProduct);
// The caller name given to the updater's uninstaller.
std::wstring UninstallerCallerName(const std::wstring& strPlatform, int nKind);
// ""<folder>\\uninst.exe" /S /Caller=<caller>".
std::wstring BuildUpdaterUninstallCommand(const std::wstring& strInstallPath,
                                          const std::wstring& strCaller);

// The product's updater platform and product names: from the streamer's settings
// key (the business edition's own key where it has one), else by the platform keys
// present. 1 when both were found; strName and strProduct keep what the key held.
int FindUpdaterNames(int nKind, std::wstring& strName, std::wstring& strProduct);
// Who makes the library's calls: a child process of this program (or of
// strProgram, a full path; tests name the built checker), waited for up to
// dwLimitMs and then ended.
struct UpdaterCallsRunner {
    std::wstring strProgram;  // empty: this program's own file
    DWORD dwLimitMs = kUpdaterCallsLimitMs;
};

// Unregisters product and platform through the updater's library, in a child
// process, and runs the updater's uninstaller (twice for the business edition).
// Problems, a crash or a hang of the library included, are logged.
void UnregisterFromUpdater(const std::wstring& strName, const std::wstring& strProduct, int nKind,
                           const UpdaterCallsRunner& runner);
