#pragma once
// What the run's decision may do to the world: ask, tell, and start a flow. The
// run puts the real dialogs and flows here (SRunActions::Real, beside the run's
// context), a plan its recorders, tests their stand-ins.
#include <windows.h>

#include <functional>
#include <string>

#include "base/run_outcome.h"
#include "discover/product_info.h"
#include "flows/upgrade_flows.h"

struct SRunActions {
    // Shows a dialog; one that closes itself after dwTimeoutMs (INFINITE: never)
    // answers kDialogTimedOut.
    using Dialog = std::function<INT_PTR(HINSTANCE, DWORD dwTimeoutMs)>;
    using Flow = std::function<UpgradeFlow>;
    using Setup = std::function<RunOutcome(const std::wstring& strExtraProperties,
                                     const std::wstring& strUserInfo, CProductInfoReg&,
                                     const std::wstring& strPackageProductCode, BOOL bSilent,
                                     int nSetupMode)>;

    Dialog askMultipleProducts;  // 118
    Dialog askOtherProduct;      // 102
    Dialog tellNewerVersion;     // 121
    Dialog tellPackageError;     // 109
    Setup runSetup;
    Flow doDiffProductInstall;
    Flow doMinorUpgrade;
    Flow doMajorUpgrade;
    Flow doCompatibleUpgrade;
    std::function<int(const ProductRecord&)> hasServerModeValue;
    // Whether anyone can see a dialog of this process (the window station's flag).
    std::function<bool()> stationVisible;
    // How long a dialog of a silent run waits before it answers itself.
    DWORD dwUnattendedTimeoutMs = 0;
    // Told of a dialog the run leaves unshown (nobody can see it) and the answer taken.
    std::function<void(int nDialogId, INT_PTR nAnswer)> noteDialogSkipped;

    static SRunActions Real();
};
