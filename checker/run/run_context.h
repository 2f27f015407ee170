#pragma once
// The checker's one application object: options of the command line, the package
// identity and the installed editions (detect), the plan the decision makes of
// them (plan), and carrying it out (apply).
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apply/run_actions.h"
#include "base/run_outcome.h"
#include "discover/product_info.h"
#include "plan/run_plan.h"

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
    // 1 when setup.ini gave the package identity and the installed editions were read;
    // a rejected setup.ini is left for the plan to tell.
    int LoadProductInfo();
    // Makes the plan and, unless this is a plan run, carries it out.
    void Run();
    // Logs the run's last line and gives its exit code.
    DWORD Finish();

    HINSTANCE m_hInstance = nullptr;
    bool bSilent = false;       // /S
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
    bool m_bPackageRejected = false;  // setup.ini missing, unreadable or without the identity
    // What the run has come to; its code is the exit code.
    RunOutcome m_outcome = Outcome(kOutcomeNoFlow, L"nothing was decided");

    SRunActions m_actions;
    // What Run decided; a plan run writes it out.
    SRunPlan m_plan;
};
