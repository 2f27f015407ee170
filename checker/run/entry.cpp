#include "run/entry.h"

#include <memory>

#include "forced/updater_calls_protocol.h"
#include "forced/updater_child.h"
#include "base/check_log.h"
#include "base/crash_dump.h"
#include "run/gdiplus_session.h"
#include "run/plan_output.h"
#include "run/run_context.h"

int VetragoMain(HINSTANCE hInstance, const wchar_t* pszCommandTail) {
    InstallCrashHandling();
    // A removal's child for the updater library's calls: before the options, and
    // without the log trim, GDI+ or the package description.
    if (IsUpdaterCallsCommand(pszCommandTail))
        return static_cast<int>(RunUpdaterCalls(pszCommandTail));

    std::unique_ptr<CGdiplusSession> gdiplus = std::make_unique<CGdiplusSession>();
    if (!gdiplus->Started()) {
        WriteCheckLog(L"Run result: %d (%s)", static_cast<int>(kOutcomeNoGdiplus), L"GDI+ did not start");
        return static_cast<int>(kOutcomeNoGdiplus);
    }

    auto context = std::make_unique<CRunContext>();
    context->m_hInstance = hInstance;
    context->ParseCommandLine(pszCommandTail ? pszCommandTail : L"");
    // A mistyped option (a plan meant, an install run) changes nothing at all.
    if (context->RefuseUnknownOptions()) return static_cast<int>(context->Finish());
    TrimCheckLog();
    // Detect, plan, and apply unless a plan is all that was asked for.
    context->LoadProductInfo();
    context->Run();
    if (context->m_bPlan) WriteRunPlan(*context);
    const DWORD dwExitCode = context->Finish();

    gdiplus.reset();
    context.reset();
    return static_cast<int>(dwExitCode);
}
