#pragma once
// The launcher's run: one instance per machine, unpack, deployment code, start the
// command script or the named program, wait for it, clean up.
#include <windows.h>

#include <string>
#include <utility>

#include "handles.h"
#include "instance_mutex.h"
#include "launch_outcome.h"
#include "switches.h"

class CUnPackFileApp {
public:
    // strCommandLine: the process's raw command line, argument 0 being the launcher.
    CUnPackFileApp(const CInstanceMutex& instanceMutex, std::wstring strCommandLine)
        : m_instanceMutex(instanceMutex), m_strCommandLine(std::move(strCommandLine)) {}

    // The whole run; FALSE always (no message loop follows). How it ended is kept
    // for ExitCode.
    BOOL InitInstance();
    // Stores the code of the package's name; a plan run only logs what it would
    // store and keeps it for the command script (m_strPlannedDeployment).
    void SaveDeployCodeFromName();
    // The program's exit code: the child's, or the code of the launcher's own ending.
    DWORD ExitCode() const { return ostrel::ExitCodeOf(m_outcome); }

private:
    ostrel::LaunchOutcome Run();
    // The usage text, after the arguments refused, to the log and, unless silent, a box.
    void ShowUsage(const ostrel::RunChoice& choice);

    const CInstanceMutex& m_instanceMutex;
    const std::wstring m_strCommandLine;
    ostrel::LaunchOutcome m_outcome;
    bool m_bPlan = false;
    // What a plan run hands the checker's plan (deploy_values.h); empty otherwise.
    std::wstring m_strPlannedDeployment;
};
