/*
 * Writes the plan's JSON text into the check log folder and reports where it went. GetPlanFilePath
 * only builds the first-choice name. WritePlanFile opens the file through the folder's handle,
 * lets OpenOwnFileOrSibling pick the name actually used, writes the text in one call, and
 * truncates the file to empty if that write fails or falls short.
 */
#include "plan/plan_file.h"

#include "handles.h"
#include "log_folder.h"
#include "base/check_log.h"

namespace {

constexpr wchar_t kPlanName[] = L"Vetra.plan.json";
// Emptied first; nobody else writes it while it is being written.
constexpr zivo::OwnFileAccess kPlanAccess = {GENERIC_WRITE, FILE_SHARE_READ, true};

SPlanFileResult NotWritten(const std::wstring& strMade, DWORD dwError) {
    SPlanFileResult result;
    result.strPath = strMade;
    result.dwError = dwError;
    return result;
}

} // namespace

std::wstring GetPlanFilePath() {
    const std::wstring strFolder = GetCheckLogFolder();
    return strFolder.empty() ? std::wstring() : strFolder + kPlanName;
}

SPlanFileResult WritePlanFile(const std::string& text) {
    const HANDLE hFolder = CheckLogFolderHandle();
    // Without a usable folder handle no file is made, so the result's path stays empty and
    // ERROR_PATH_NOT_FOUND is reported.
    if (hFolder == nullptr || hFolder == INVALID_HANDLE_VALUE) return NotWritten({}, ERROR_PATH_NOT_FOUND);
    std::wstring strUsed;
    const zivo::CHandle file = zivo::OpenOwnFileOrSibling(hFolder, kPlanName, kPlanAccess, &strUsed);
    if (!file) return NotWritten({}, ::GetLastError());
    DWORD written = 0;
    const BOOL bWrote = ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (!bWrote || written != text.size()) {
        // A short write keeps ERROR_SUCCESS because no call failed; only a failed WriteFile reads
        // GetLastError.
        const DWORD dwError = bWrote ? ERROR_SUCCESS : ::GetLastError();
        // Half a plan could be read as a whole one.
        LARGE_INTEGER start = {};
        if (::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) ::SetEndOfFile(file.Get());
        return NotWritten(GetCheckLogFolder() + strUsed, dwError);
    }
    SPlanFileResult result;
    result.bWritten = true;
    result.strPath = GetCheckLogFolder() + strUsed;
    return result;
}
