#pragma once
// What a run does to the world when it carries out its plan: the dialogs it shows
// and the effects of its steps. The run puts the real ones here (SRunActions::Real,
// beside the run's context), tests their stand-ins.
#include <windows.h>

#include <functional>
#include <string>

#include "base/dialog_table.h"
#include "base/run_outcome.h"
#include "discover/product_info.h"

struct SRunActions {
    // Shows the dialog with that id (base/dialog_table.h); one that closes itself
    // after dwTimeoutMs (INFINITE: never) answers kDialogTimedOut.
    using Dialog = std::function<INT_PTR(int nId, HINSTANCE, DWORD dwTimeoutMs)>;
    using RecordStep = std::function<BOOL(ProductRecord&)>;
    using Setup = std::function<RunOutcome(const std::wstring& strExtraProperties,
                                           const std::wstring& strUserInfo, CProductInfoReg&,
                                           const std::wstring& strPackageProductCode, BOOL bSilent,
                                           int nSetupMode)>;

    Dialog showDialog;
    RecordStep backupProduct, restoreProduct;
    RecordStep backupCompatible, restoreCompatible;
    RecordStep keepMarks;
    // TRUE when the edition is gone or had no uninstall entry.
    std::function<BOOL(ProductRecord&, const std::wstring& strPackageProductCode, BOOL bSilent)> uninstall;
    Setup runSetup;
    std::function<void(const std::wstring& strPlatform, DWORD dwEnableUpgradeEx, DWORD dwNeverRemindMe)>
        writeUpdaterSettings;
    // Read by the decision: whether an edition's key holds a server mode.
    std::function<int(const ProductRecord&)> hasServerModeValue;
    // Whether anyone can see a dialog of this process (the window station's flag).
    std::function<bool()> stationVisible;
    // How long a dialog of a silent run waits before it answers itself.
    DWORD dwUnattendedTimeoutMs = 0;

    static SRunActions Real();
};
