/*
 * Copies into the plan's foresight what a plan reader needs of the finished decision: the silent
 * flag, the package's version and codes, one entry per installed edition, the outcome's code and
 * words, and the deployment summary from the environment. It reads the context only, so it belongs
 * after Run, when m_outcome already holds the foreseen end.
 */
#include "run/plan_facts.h"

#include "deploy_values.h"
#include "discover/install_decision.h"

void NotePlanFacts(SRunPlan& plan, const CRunContext& context) {
    SPlanForesight& foresight = plan.foresight;
    foresight.bSilent = context.bSilent;
    foresight.strPackageVersion = GetPackageVersion();
    if (context.m_pInstallProductInfo) {
        foresight.strPackageProductCode = context.m_pInstallProductInfo->m_strProductCode;
        foresight.strPackageUpgradeCode = context.m_pInstallProductInfo->m_strUpgradeCode;
    }
    plan.nUpdateStatus = context.m_nUpdateStatus;
    if (context.m_pCurrentProductInfo) {
        const auto& records = context.m_pCurrentProductInfo->m_vecCurrentInstallProduct;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& record = records[i];
            // Edition i of the installed list becomes plan product i, so the plan keeps the order
            // in which the editions were read.
            SPlanProduct& product = PlanProductFor(foresight, SEditionRef{i});
            product.strKey = record->strRegName;
            product.strProductCode = record->strProductCode;
            product.strUpgradeCode = record->strUpgradeCode;
            product.strVersion = record->strVersion;
            product.strProductId = record->strProductId;
            product.nUpdateStatus = record->m_nUpdateStat;
        }
    }
    foresight.dwExitCode = context.m_outcome.dwCode;
    // An outcome without words is recorded as an empty string.
    foresight.strOutcome = context.m_outcome.pszWhat ? context.m_outcome.pszWhat : L"";
    // GetEnvironmentVariableW returns 0 when the variable is absent, and the size it needs when 64
    // characters are too few; either case leaves bDeploymentCode false.
    wchar_t szPlanned[64] = {};
    const DWORD cch = ::GetEnvironmentVariableW(zivo::kPlannedDeploymentVariable, szPlanned, 64);
    foresight.bDeploymentCode =
        cch > 0 && cch < 64 &&
        zivo::ParsePlannedDeployment(szPlanned, &foresight.strDeploymentRegion, &foresight.cchDeploymentCode);
}
