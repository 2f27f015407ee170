#include "flows/uninstall_route.h"

#include <iterator>

#include "flows/route_forced.h"
#include "flows/route_response_file.h"
#include "flows/route_windows_installer.h"

namespace {

bool WindowsInstallerEntry(const SRouteFacts& facts) { return facts.nUseMsiInstaller == 1; }
bool Interactive(const SRouteFacts& facts) { return !facts.bSilent; }
// A silent run over an InstallShield edition is forced when the console user's
// token can be had (the checker runs as the local system account).
bool SilentWithConsoleUser(const SRouteFacts& facts) { return facts.bConsoleUserToken; }
bool Always(const SRouteFacts&) { return true; }

std::wstring UninstallStringAsIs(const ProductRecord& product, const std::wstring&, BOOL) {
    return product.strUninstallString;
}

const SRemovalRoute kRoutes[] = {
    {.planName = L"windowsInstaller", .takes = WindowsInstallerEntry,
     .command = WindowsInstallerCommand, .prepare = HoldWindowsInstallerLog},
    // Its InstallShield uninstaller with its own dialogs.
    {.planName = L"asIs", .takes = Interactive, .command = UninstallStringAsIs},
    {.planName = L"forced", .takes = SilentWithConsoleUser, .forceKind = ForceKindFor},
    {.planName = L"responseFile", .takes = Always, .command = ResponseFileCommand,
     .prepare = RewriteResponseFile, .cleanUp = RestoreResponseFile},
};

} // namespace

const SRemovalRoute& ChooseUninstallRoute(bool bConsoleUserToken, int nUseMsiInstaller, BOOL bSilent) {
    const SRouteFacts facts{bConsoleUserToken, nUseMsiInstaller, bSilent};
    for (const SRemovalRoute& route : kRoutes)
        if (route.takes.value(facts)) return route;
    return kRoutes[std::size(kRoutes) - 1];  // the last row takes every edition
}
