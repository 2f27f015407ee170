#include "run/plan_output.h"

#include "base/check_log.h"
#include "base/error_words.h"
#include "plan/plan_file.h"
#include "plan/plan_json.h"
#include "run/plan_facts.h"

void WriteRunPlan(CRunContext& context) {
    NotePlanFacts(context.m_plan, context);
    const SPlanFileResult written = WritePlanFile(PlanJsonText(context.m_plan));
    if (written.bWritten) {
        WriteCheckLog(L"Plan written:%s", written.strPath.c_str());
        return;
    }
    // The plan is what this run was asked for: a management tool must not take the
    // code of a run it foresaw for a plan it can read.
    std::wstring strWhy = L"neither this name nor a fresh one beside it could be made the checker's own";
    if (!written.strPath.empty()) strWhy = L"writing " + written.strPath + L" failed";
    else if (GetPlanFilePath().empty()) strWhy = L"there is no folder for it";
    const std::wstring strForeseen =
        std::to_wstring(context.m_outcome.dwCode) + L" (" + PlanResultWords(context.m_outcome) + L")";
    WriteCheckLog(L"Plan not written:%s (%s, %s); the plan foresaw %s", GetPlanFilePath().c_str(), strWhy.c_str(),
                  ErrorWords(written.dwError).c_str(), strForeseen.c_str());
    context.m_outcome = PlanNotWritten(!written.strPath.empty(), written.dwError);
}
