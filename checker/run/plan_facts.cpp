#include "run/plan_facts.h"

#include "deploy_values.h"
#include "discover/install_decision.h"

void NotePlanFacts(SRunPlan& plan, const CRunContext& context) {
    plan.bSilent = context.bSilent;
    plan.strPackageVersion = GetPackageVersion();
    if (context.m_pInstallProductInfo) {
        plan.strPackageProductCode = context.m_pInstallProductInfo->m_strProductCode;
        plan.strPackageUpgradeCode = context.m_pInstallProductInfo->m_strUpgradeCode;
    }
    plan.nUpdateStatus = context.m_nUpdateStatus;
    if (context.m_pCurrentProductInfo) {
        for (const auto& record : context.m_pCurrentProductInfo->m_vecCurrentInstallProduct) {
            SPlanProduct& product = PlanProductFor(plan, record.get());
            product.strKey = record->strRegName;
            product.strProductCode = record->strProductCode;
            product.strUpgradeCode = record->strUpgradeCode;
            product.strVersion = record->strVersion;
            product.strProductId = record->strProductId;
            product.nUpdateStatus = record->m_nUpdateStat;
        }
    }
    plan.dwExitCode = context.m_outcome.dwCode;
    plan.strOutcome = context.m_outcome.pszWhat ? context.m_outcome.pszWhat : L"";
    wchar_t szPlanned[64] = {};
    const DWORD cch = ::GetEnvironmentVariableW(zivo::kPlannedDeploymentVariable, szPlanned, 64);
    plan.bDeploymentCode = cch > 0 && cch < 64 &&
                           zivo::ParsePlannedDeployment(szPlanned, &plan.strDeploymentRegion, &plan.cchDeploymentCode);
}
