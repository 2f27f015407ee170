#include "upgrade_flows.h"

#include "check_log.h"

// Each flow names itself and refuses an empty list. Removing the old editions,
// the settings carry-over and the install that follows are not built yet.

void DoDiffProductInstall(CProductInfoReg& current, const std::wstring&, BOOL,
                          const std::wstring&, const std::wstring&) {
    if (current.m_vecCurrentInstallProduct.empty())
        WriteCheckLog(L"DoDiffProductInstall product size error");
}

void DoMinorUpgrade(CProductInfoReg& current, const std::wstring&, BOOL, const std::wstring&,
                    const std::wstring&) {
    WriteCheckLog(L"DoMinorUpgrade");
    if (current.m_vecCurrentInstallProduct.empty())
        WriteCheckLog(L"DoMinorUpgrade product size error");
}

void DoMajorUpgrade(CProductInfoReg& current, const std::wstring&, BOOL, const std::wstring&,
                    const std::wstring&) {
    WriteCheckLog(L"DoMajorUpgrade");
    if (current.m_vecCurrentInstallProduct.empty())
        WriteCheckLog(L"DoMajorUpgrade product size error");
}

void DoCompatibleUpgrade(CProductInfoReg& current, const std::wstring&, BOOL,
                         const std::wstring&, const std::wstring&) {
    WriteCheckLog(L"DoCompatibleUpgrade");
    if (current.m_vecCurrentInstallProduct.empty()) WriteCheckLog(L"Current Product size error");
}
