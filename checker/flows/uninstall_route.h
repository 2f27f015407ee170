#pragma once
// How an installed edition is removed: one row per route, in the table of
// uninstall_route.cpp. RunUninstall takes the first row that takes the edition and
// runs it. A new route is a row there and a file of its own logic.
#include <windows.h>

#include "flows/uninstall_route_row.h"

// The first route that takes an edition with these facts; every fact set has one.
const SRemovalRoute& ChooseUninstallRoute(bool bConsoleUserToken, int nUseMsiInstaller, BOOL bSilent);
