// CRunContext::Run: the decision's questions and the one flow it starts.
#include "run/check_log.h"
#include "discover/install_decision.h"
#include "run/run_context.h"
#include "flows/setup_runner.h"

namespace {

constexpr INT_PTR kDialogOk = 1;

} // namespace

// Nothing is decided when either description is missing, as after a failed LoadProductInfo.
void CRunContext::Run() {
    if (!m_pCurrentProductInfo || !m_pInstallProductInfo) return;
    CProductInfoReg& current = *m_pCurrentProductInfo;
    const CProductInfoIni& package = *m_pInstallProductInfo;

    // The status is a set of flags: UPDATE_MULTIPLE may sit beside one base case.
    int status = ComputeUpdateStat(current, package, m_actions.hasServerModeValue);
    WriteCheckLog(L"install product code:%s, upgrade code:%s", package.m_strProductCode.c_str(),
                  package.m_strUpgradeCode.c_str());
    WriteCheckLog(L"update status:%d", status);

    // With several editions, a silent run goes on unasked; otherwise any answer but OK ends the
    // run. Server mode is forced and the flag cleared, so UPDATE_MULTIPLE|UPDATE_MAJOR reaches the
    // switch as UPDATE_MAJOR.
    if (status & UPDATE_MULTIPLE) {
        if (!bSilent && m_actions.askMultipleProducts(m_hInstance) != kDialogOk) return;
        current.m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }

    const std::wstring& productCode = package.m_strProductCode;
    switch (status) {
    case UPDATE_NEW:
        WriteCheckLog(L"DoNewInstall");
        m_actions.runSetup(m_strExtraProperties, m_strUserInfo, current, productCode, bSilent,
                           SETUP_MODE_NEW);
        break;
    case UPDATE_DIFF_PRODUCT:
        // Only a run that is not silent asks before installing over another product.
        if (!bSilent && m_actions.askOtherProduct(m_hInstance) != kDialogOk) return;
        m_actions.doDiffProductInstall(current, productCode, bSilent, m_strExtraProperties,
                                       m_strUserInfo);
        break;
    case UPDATE_MINOR:
    case UPDATE_MAJOR: {
        const bool bMinor = status == UPDATE_MINOR;
        if (!IsPackageVersionAllowed(current, bMinor)) {
            // Never downgrade; the user learns why even in a silent run.
            m_actions.tellNewerVersion(m_hInstance);
            return;
        }
        // Minor and major upgrades share one signature, so the chosen flow is called with the same
        // arguments.
        const auto& flow = bMinor ? m_actions.doMinorUpgrade : m_actions.doMajorUpgrade;
        flow(current, productCode, bSilent, m_strExtraProperties, m_strUserInfo);
        break;
    }
    case UPDATE_COMPATIBLE:
        m_actions.doCompatibleUpgrade(current, productCode, bSilent, m_strExtraProperties,
                                      m_strUserInfo);
        break;
    // Any other status starts no flow.
    default:
        break;
    }
}
