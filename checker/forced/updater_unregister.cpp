/*
 * Unregisters a product from the updater and then runs the updater's uninstaller, with names and
 * folder taken from the registry. UnregisterFromUpdater reads the install folder and has
 * CallUpdaterLibrary run this program as a child, which makes the library's calls. Only when the
 * child's outcome allows it does uninst.exe run, hidden, with the parent waiting. The child itself
 * uses LoadUpdaterApi and GetUpdaterInstallPath, and FindUpdaterNames supplies the names
 * beforehand.
 */
#include "forced/updater_unregister.h"

#include "discover/editions.h"
#include "forced/force_log.h"
#include "base/process_launch.h"
#include "module_info.h"
#include "registry.h"
#include "server_key.h"
#include "system_folders.h"
#include "system_library.h"


namespace {

bool HasSearchDirectoryFlags() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr && ::GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

bool KeyOpens(const std::wstring& strPath) {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    return reg.IsKeyExist(nullptr, strPath) != FALSE;
}

// The library's calls in a child; true when the updater's uninstaller is to run.
bool CallUpdaterLibrary(const std::wstring& strName, const std::wstring& strProduct,
                        const UpdaterCallsRunner& runner) {
    // Without a named program the child is this process's own file. If even that path is empty,
    // nothing is launched and the default run goes to JudgeUpdaterCalls.
    const std::wstring strProgram = runner.strProgram.empty() ? GetModulePath() : runner.strProgram;
    // The program is quoted as the first token so the child's tail starts at the switch. The child
    // works in the system folder, not the caller's current folder.
    const SBoundedRun run =
        strProgram.empty()
            ? SBoundedRun{}
            : RunProgramHiddenWithin(strProgram,
                                     L"\"" + strProgram + L"\" " + BuildUpdaterCallsArguments(strName, strProduct),
                                     GetSystemFolder(), runner.dwLimitMs);
    const UpdaterCallsOutcome outcome = JudgeUpdaterCalls(run);
    switch (outcome) {
    case UpdaterCallsOutcome::Made: break;
    case UpdaterCallsOutcome::NoInstallPath: LogForceUinst(L"..get NKW install path failed"); break;
    // The child has already logged why the library did not load, so this line only marks the
    // stage.
    case UpdaterCallsOutcome::NotLoaded: LogForceUinst(L"..Load NKW API failed"); break;
    case UpdaterCallsOutcome::BadArguments:
        LogForceUinst(L"..[UnInstallNKW] updater calls refused their command line");
        break;
    case UpdaterCallsOutcome::NotStarted:
        LogForceUinst(L"..[UnInstallNKW] updater calls could not be started (%s)", strProgram.c_str());
        break;
    case UpdaterCallsOutcome::TimedOut:
        LogForceUinst(L"..[UnInstallNKW] updater calls still running after %u ms, ended",
                      static_cast<unsigned>(runner.dwLimitMs));
        break;
    case UpdaterCallsOutcome::Crashed:
        LogForceUinst(L"..[UnInstallNKW] updater calls crashed (0x%08X)", static_cast<unsigned>(run.dwExitCode));
        break;
    case UpdaterCallsOutcome::OtherExit:
        LogForceUinst(L"..[UnInstallNKW] updater calls ended with code %u", static_cast<unsigned>(run.dwExitCode));
        break;
    }
    return UpdaterUninstallerRunsAfter(outcome);
}

} // namespace

DWORD UpdaterLibraryLoadFlags(bool bHasSearchDirectoryFlags) {
    // The search flags take a full path and limit dependencies to the library's folder and
    // System32. The fallback uses the folder of the full path in place of the current folder.
    return bHasSearchDirectoryFlags ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                    : LOAD_WITH_ALTERED_SEARCH_PATH;
}

int LoadUpdaterApi(const std::wstring& strLibraryPath, UpdaterApi& api) {
    api.entries.fill(nullptr);
    api.module.Reset(::LoadLibraryExW(strLibraryPath.c_str(), nullptr,
                                      UpdaterLibraryLoadFlags(HasSearchDirectoryFlags())));
    if (!api.module) return 0;
    // All kUpdaterEntryCount names must resolve even though the removal calls only two, so a
    // single missing name fails the whole load.
    for (size_t i = 0; i < kUpdaterEntryCount; ++i) {
        api.entries[i] = ::GetProcAddress(api.module.Get(), kUpdaterEntryNames[i]);
        if (api.entries[i] == nullptr) {
            // The error is saved before Reset unloads the library, since unloading may overwrite
            // it.
            const DWORD dwError = ::GetLastError();
            api.entries.fill(nullptr);
            api.module.Reset();
            ::SetLastError(dwError);  // the caller logs why
            return 0;
        }
    }
    return 1;
}

int GetUpdaterInstallPath(std::wstring& strPath) {
    strPath.clear();
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (reg.SetKey(kUpdaterKeyPath, FALSE)) strPath = reg.GetStringValue(L"InstallPath");
    return strPath.empty() ? 0 : 1;
}

int ChooseNkwNamesByPlatform(const std::function<bool(const std::wstring&)>& platformExists,
                             DWORD dwCloudEnable, std::wstring& strName, std::wstring& strProduct) {
    const EditionRow* edition = FindUpdaterEdition(platformExists, dwCloudEnable != 0);
    if (edition == nullptr) return 0;
    strName = edition->pszUpdaterPlatform;
    strProduct = edition->pszUpdaterProduct;
    return 1;
}

std::wstring UninstallerCallerName(const std::wstring& strPlatform, int nKind) {
    // The main business kind, or a platform that is uninstalled as the streamer, is named as the
    // streamer's platform. Any other platform names itself.
    if (nKind == PRODUCT_KIND_BUSINESS_MAIN || IsUninstalledAsStreamer(strPlatform))
        return kStreamerUpdaterPlatform;
    return strPlatform;
}

std::wstring BuildUpdaterUninstallCommand(const std::wstring& strInstallPath,
                                          const std::wstring& strCaller) {
    return L"\"" + strInstallPath + L"\\" + L"\\uninst.exe\" /S /Caller=" + strCaller;
}

int FindUpdaterNames(int nKind, std::wstring& strName, std::wstring& strProduct) {
    std::wstring strKey = kServerKeyPath;
    // Only the business kind looks at its own key, and only when that key exists. Every other case
    // reads the streamer's key.
    if (nKind == PRODUCT_KIND_BUSINESS && KeyOpens(kBusinessKeyPath)) strKey = kBusinessKeyPath;

    CRegistry settings = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!settings.SetKey(strKey, FALSE)) return 0;
    strName = settings.GetStringValue(L"NKW_NAME");
    strProduct = settings.GetStringValue(L"NKW_PRODUCT");
    // Both names must come from the key. With one missing, the platform lookup decides, and if it
    // finds no row the names keep what the key held, possibly just one of them.
    if (!strName.empty() && !strProduct.empty()) return 1;

    const DWORD dwCloudEnable = settings.GetDWORDValue(L"CloudEnable", 0);
    return ChooseNkwNamesByPlatform(
        [](const std::wstring& strPlatform) {
            return KeyOpens(std::wstring(kUpdaterPlatformsKeyPath) + strPlatform);
        },
        dwCloudEnable, strName, strProduct);
}

void UnregisterFromUpdater(const std::wstring& strName, const std::wstring& strProduct, int nKind,
                           const UpdaterCallsRunner& runner) {
    std::wstring strInstallPath;
    // The parent reads the folder as well, for its log line and the uninstaller path. The child
    // reads it again for itself.
    if (!GetUpdaterInstallPath(strInstallPath)) {
        LogForceUinst(L"..get NKW install path failed");
        return;
    }
    LogForceUinst(L"..[UnInstallNKW] Load NKW API...(%s)", (strInstallPath + L"\\NKWAPI.dll").c_str());
    // NoInstallPath, NotLoaded, BadArguments and NotStarted stop here. A child that made its
    // calls, crashed, timed out or ended otherwise still lets the uninstaller run.
    if (!CallUpdaterLibrary(strName, strProduct, runner)) return;

    LogForceUinst(L"..[UnInstallNKW] exec uninst NKW");
    if (!RunHiddenAndWait(BuildUpdaterUninstallCommand(
            strInstallPath, UninstallerCallerName(strName, nKind)))) {
        LogForceUinst(L"..exec uninst NKW failed");
        return;
    }
    // The business edition also ends its own platform.
    if (nKind == PRODUCT_KIND_BUSINESS) {
        // This second run happens only after the first succeeded, and it names the edition's own
        // platform as caller.
        LogForceUinst(L"..[UnInstallNKW] exec uninst NKW");
        if (!RunHiddenAndWait(BuildUpdaterUninstallCommand(strInstallPath, strName)))
            LogForceUinst(L"..exec uninst NKW failed");
    }
}
