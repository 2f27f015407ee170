#include "plan/plan_file.h"

#include <windows.h>

#include "handles.h"
#include "log_folder.h"
#include "base/check_log.h"

namespace {

constexpr wchar_t kPlanName[] = L"Vetra.plan.json";
// Emptied first; nobody else writes it while it is being written.
constexpr zivo::OwnFileAccess kPlanAccess = {GENERIC_WRITE, FILE_SHARE_READ, true};

} // namespace

std::wstring GetPlanFilePath() {
    const std::wstring strFolder = GetCheckLogFolder();
    return strFolder.empty() ? std::wstring() : strFolder + kPlanName;
}

std::wstring WritePlanFile(const std::string& text) {
    const HANDLE hFolder = CheckLogFolderHandle();
    if (hFolder == nullptr || hFolder == INVALID_HANDLE_VALUE) return {};
    std::wstring strUsed;
    const zivo::CHandle file = zivo::OpenOwnFileOrSibling(hFolder, kPlanName, kPlanAccess, &strUsed);
    if (!file) return {};
    DWORD written = 0;
    if (!::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        return {};
    return GetCheckLogFolder() + strUsed;
}
