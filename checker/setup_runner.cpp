#include "setup_runner.h"

#include "check_log.h"

void RunSetup(const std::wstring&, const std::wstring&, CProductInfoReg&, const std::wstring&,
              BOOL, int) {
    WriteCheckLog(L"RunSetup start");
    // The installer run itself is not built yet: nothing is installed.
}
