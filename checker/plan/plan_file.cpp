#include "plan/plan_file.h"

#include <windows.h>

#include "handles.h"
#include "temp_folder.h"

std::wstring GetPlanFilePath() {
    const std::wstring strTemp = GetTempFolder();
    return strTemp.empty() ? std::wstring() : strTemp + L"Vetra.plan.json";
}

bool WritePlanFile(const std::wstring& path, const std::string& text) {
    if (path.empty()) return false;
    // Deleting a link removes the link, not what it points at; CREATE_NEW then
    // fails rather than follow anything put there in between.
    ::DeleteFileW(path.c_str());
    zivo::CHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}
