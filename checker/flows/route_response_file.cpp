/*
 * Runs an InstallShield uninstaller silently with uninst.iss from the current folder. Before the
 * removal, RewriteResponseFile moves uninst.iss to uninst.bak and writes a new uninst.iss from it,
 * with the package's product code replaced by the edition's. Afterwards, RestoreResponseFile
 * deletes that rewrite and moves the backup back. Both find the files through the current folder
 * at the time of each call, so it must be the same for both.
 */
#include "flows/route_response_file.h"

#include <vector>

#include "base/check_log.h"
#include "base/process_launch.h"
#include "text.h"

namespace {

constexpr wchar_t kResponseFile[] = L"uninst.iss";
constexpr wchar_t kResponseBackup[] = L"uninst.bak";
// A response file is a few hundred bytes; anything near this is not one.
constexpr LONGLONG kMaxResponseFileBytes = 16 * 1024 * 1024;

std::wstring InCurrentFolder(const std::wstring& name) {
    return CurrentFolder() + L"\\" + name;
}

} // namespace

std::wstring BuildResponseFileCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strFolder) {
    return strUninstallString + L" -s -f1\"" + strFolder + L"\\uninst.iss\"";
}

std::wstring ResponseFileCommand(const ProductRecord& product, const std::wstring& strFolder, BOOL) {
    return BuildResponseFileCommand(product.strUninstallString, strFolder);
}

bool RewriteResponseFile(SRouteRun& run) {
    // MoveFileW does not overwrite, so a uninst.bak left in the folder stops the route before
    // anything starts.
    if (!RenameSetupfile(kResponseFile, kResponseBackup)) {
        WriteCheckLog(L"RenameSetupfile failed");
        return false;
    }
    // On failure here the shipped file stays as uninst.bak, and uninst.iss may exist empty, since
    // the target is created before the source is read.
    if (!TransProductID(run.strPackageProductCode, kResponseBackup, kResponseFile, run.product.strProductId)) {
        WriteCheckLog(L"TransProductID failed");
        return false;
    }
    WriteCheckLog(L"TransProductID Success");
    WriteCheckLog(L"%s", run.strCommand.c_str());
    return true;
}

void RestoreResponseFile(SRouteRun&) {
    // The rewrite is deleted first because the rename back cannot replace an existing uninst.iss;
    // each step is logged on failure and the next is still tried.
    if (!::DeleteFileW(InCurrentFolder(kResponseFile).c_str()))
        WriteCheckLog(L"DeleteFile transfered file error");
    if (!RenameSetupfile(kResponseBackup, kResponseFile))
        WriteCheckLog(L"RenameSetupfile to setup.iss failed");
    if (!::DeleteFileW(InCurrentFolder(kResponseBackup).c_str()))
        WriteCheckLog(L"DeleteFile backup file error");
}

BOOL RenameSetupfile(const std::wstring& strSourceName, const std::wstring& strTargetName) {
    return ::MoveFileW(InCurrentFolder(strSourceName).c_str(),
                       InCurrentFolder(strTargetName).c_str());
}

BOOL TransProductID(const std::wstring& strOldCode, const std::wstring& strSourceName,
                    const std::wstring& strTargetName, const std::wstring& strNewCode) {
    zivo::CHandle source(::CreateFileW(InCurrentFolder(strSourceName).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    // CREATE_ALWAYS creates or empties the target even when the source cannot be opened.
    zivo::CHandle target(::CreateFileW(InCurrentFolder(strTargetName).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source || !target) {
        WriteCheckLog(L"TransProductID Open file error!");
        return FALSE;
    }
    LARGE_INTEGER size = {};
    DWORD read = 0;
    std::vector<char> bytes;
    // The 16 MiB cap bounds the buffer and keeps the size within the DWORD that ReadFile takes.
    bool ok = ::GetFileSizeEx(source.Get(), &size) && size.QuadPart >= 0 &&
              size.QuadPart <= kMaxResponseFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        // One read must deliver the whole file; a short read fails.
        ok = bytes.empty() || (::ReadFile(source.Get(), bytes.data(),
                                          static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
    }
    if (!ok) {
        WriteCheckLog(L"TransProductID Read file error!");
        return FALSE;
    }
    const std::wstring text = zivo::WideFromBytes(CP_THREAD_ACP, std::string_view(bytes.data(), bytes.size()));
    const std::string out = zivo::BytesFromWide(CP_THREAD_ACP, zivo::ReplaceAllText(text, strOldCode, strNewCode));
    DWORD written = 0;
    // An empty result writes nothing and still succeeds, leaving the target empty.
    if (!out.empty() && (!::WriteFile(target.Get(), out.data(), static_cast<DWORD>(out.size()),
                                      &written, nullptr) ||
                         written != out.size())) {
        WriteCheckLog(L"TransProductID Write file error!");
        return FALSE;
    }
    WriteCheckLog(L"TransProductID Write file success!");
    return TRUE;
}
