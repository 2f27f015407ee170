#pragma once
// The checker's one application object: options of the command line, the package
// identity and the installed editions, and the decision that ties them together.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discover/product_info.h"
#include "flows/upgrade_flows.h"
#include "run/run_outcome.h"

// What the decision may do to the world: ask, tell, and start a flow. The run uses
// the real dialogs and flows; tests put recorders in their place.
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

class CRunContext {
public:
    CRunContext();
    ~CRunContext();
    CRunContext(const CRunContext&) = delete;
    CRunContext& operator=(const CRunContext&) = delete;

    // The text after the program name.
    void ParseCommandLine(const std::wstring& strTail);
    // An option the checker does not know: each logged by name and the outcome set
    // (1639); true then, and nothing else of the run may happen.
    bool RefuseUnknownOptions();
    // 1 when setup.ini gave the package identity and the installed editions were read.
    int LoadProductInfo();
    // Decides how to install the package and runs that flow.
    void Run();
    // Logs the run's last line and gives its exit code.
    DWORD Finish();

    HINSTANCE m_hInstance = nullptr;
    int bSilent = 0;
    bool m_bPlan = false;       // /Plan: decide as a run would, change nothing
    int m_nUpdateStatus = -1;   // the decision's status; -1 before it
    std::unique_ptr<CProductInfoReg> m_pCurrentProductInfo;
    std::unique_ptr<CProductInfoIni> m_pInstallProductInfo;
    std::wstring m_strExtraProperties;
    std::wstring m_strMsiLogPath;
    std::wstring m_strRefusedMsiLogPath;  // an /L value that could not be used
    std::vector<std::wstring> m_unknownOptions;  // option names not known, upper-cased
    std::wstring m_strUserInfo;
    std::wstring m_strSetupIniPath;  // setup.ini beside the program unless a test says otherwise
    // What the run has come to; its code is the exit code.
    RunOutcome m_outcome = Outcome(kOutcomeNoFlow, L"nothing was decided");

    SRunActions m_actions;

private:
    // The dialog as the run may show it: skipped where nobody can see it, with a time
    // limit in a silent run. An answer that changes nothing stands in for one never given.
    INT_PTR AskUser(int nDialogId, const SRunActions::Dialog& show);
};
