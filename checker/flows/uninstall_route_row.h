#pragma once
// A removal route's row: what the plan calls the route, when it is taken, the
// command it starts and what it does around that command. The routes' own files
// fill rows of it; the table in uninstall_route.cpp lists them.
#include <windows.h>

#include <string>

#include "discover/editions.h"
#include "discover/product_record.h"
#include "handles.h"

// A field every row must fill: it has no default, so a row without it does not compile.
template <class T>
struct TRequired {
    constexpr TRequired(T v) : value(v) {}  // NOLINT: rows are written as plain values
    T value;
};

// What the choice of a route looks at.
struct SRouteFacts {
    bool bConsoleUserToken = false;  // the console user's token can be had
    int nUseMsiInstaller = 0;        // 1: a Windows Installer entry
    BOOL bSilent = FALSE;
};

// One removal under way, as a route's own steps see it.
struct SRouteRun {
    ProductRecord& product;
    const std::wstring& strPackageProductCode;
    BOOL bSilent;
    std::wstring strCommand;  // as the route made it; emptied when its preparation fails
    zivo::CHandle heldLog;    // held until the uninstaller has ended
};

struct SRemovalRoute {
    TRequired<const wchar_t*> planName;                 // the route's name in the plan file
    TRequired<bool (*)(const SRouteFacts&)> takes;      // rows are asked in table order
    // The uninstaller's command line in that working folder; null for a route that
    // starts no uninstaller.
    std::wstring (*command)(const ProductRecord&, const std::wstring& strFolder, BOOL bSilent) = nullptr;
    // Before the uninstaller starts; false: nothing is started. Null: nothing to do.
    bool (*prepare)(SRouteRun&) = nullptr;
    // After the removal is judged, for a run whose preparation succeeded.
    void (*cleanUp)(SRouteRun&) = nullptr;
    // A route that removes the edition itself, by force of this kind (chosen and
    // logged when asked), instead of starting an uninstaller.
    ProductKind (*forceKind)(const ProductRecord&) = nullptr;
};
