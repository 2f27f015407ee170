#include "forced/program_files.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "forced/force_log.h"
#include "forced/program_tree.h"
#include "handles.h"
#include "text.h"

int DeleteFileEx(const std::wstring& strPath, int bAllowNonEmpty) {
    if (!::PathFileExistsW(strPath.c_str())) {
        LogForceUinst(L"..DeleteFileEx.. PathFile Not Exist (%s)", strPath.c_str());
        return 0;
    }
    if (!bAllowNonEmpty && ::PathIsDirectoryW(strPath.c_str()) &&
        !::PathIsDirectoryEmptyW(strPath.c_str())) {
        LogForceUinst(L"..DeleteFileEx.. Directory is not empty (%s)", strPath.c_str());
        return 0;
    }
    // The shell takes a list of names ended by an empty one.
    std::vector<wchar_t> from(strPath.begin(), strPath.end());
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = kDeleteFlags;
    const int nResult = ::SHFileOperationW(&operation);
    if (nResult != 0) {
        LogForceUinst(L"..DeleteFileEx.. delete failed (0x%X)..%s", static_cast<unsigned>(nResult),
                      strPath.c_str());
        return 0;
    }
    return 1;
}

std::wstring FolderSearchPattern(const std::wstring& strFolder) {
    // A network path ("\\server\share") and a long-path prefix ("\\?\") begin with
    // two backslashes that are part of the name.
    const size_t keep = strFolder.compare(0, 4, L"\\\\?\\") == 0 ? 4
                        : strFolder.compare(0, 2, L"\\\\") == 0  ? 2
                                                                : 0;
    std::wstring strPattern = strFolder.substr(0, keep);
    for (size_t i = keep; i < strFolder.size(); ++i) {
        const wchar_t c = strFolder[i];
        if (c == L'\\' && !strPattern.empty() && strPattern.back() == L'\\') continue;
        strPattern += c;
    }
    while (strPattern.size() > keep && strPattern.back() == L'\\') strPattern.pop_back();
    return strPattern + L"\\*";
}

namespace {

// Calls visit(path, attributes) for every entry of the folder but "." and "..";
// false when the folder cannot be listed.
template <typename Visit>
bool ForEachEntry(const std::wstring& strFolder, Visit visit) {
    WIN32_FIND_DATAW entry = {};
    zivo::CFindHandle find(::FindFirstFileW(FolderSearchPattern(strFolder).c_str(), &entry));
    if (!find) return false;
    do {
        const std::wstring strName = entry.cFileName;
        if (strName == L"." || strName == L"..") continue;
        visit(strFolder + L"\\" + strName, entry.dwFileAttributes);
    } while (::FindNextFileW(find.Get(), &entry));
    return true;
}

// Opened as itself and deleted through that handle, and only when the handle shows
// a link: a system that follows the link anyway (Wine does so with host links,
// and its RemoveDirectoryW removes an empty folder a link points to) deletes
// nothing. False, with the last error, when the link stays.
bool DeleteLinkItself(const std::wstring& strPath) {
    const zivo::CHandle link(::CreateFileW(strPath.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link) return false;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!::GetFileInformationByHandleEx(link.Get(), FileAttributeTagInfo, &tag, sizeof(tag))) return false;
    if (!IsLinkEntry(tag.FileAttributes)) {
        ::SetLastError(ERROR_NOT_A_REPARSE_POINT);
        return false;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(link.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// The link itself goes, never what it points to; one that stays is logged and kept.
void RemoveLinkItself(const std::wstring& strPath, std::vector<std::wstring>& keptLinks) {
    if (DeleteLinkItself(strPath)) return;
    LogForceUinst(L"RemoveProgramFiles - link kept, never entered (%s) code(%d)", strPath.c_str(),
                  static_cast<int>(::GetLastError()));
    keptLinks.push_back(strPath);
}

// Walks the folder's tree without entering any link, removing each link it meets.
void RemoveLinksBelow(const std::wstring& strFolder, std::vector<std::wstring>& keptLinks) {
    std::vector<std::wstring> pending = {strFolder};
    while (!pending.empty()) {
        const std::wstring strCurrent = std::move(pending.back());
        pending.pop_back();
        ForEachEntry(strCurrent, [&](const std::wstring& strPath, DWORD dwAttributes) {
            if (IsLinkEntry(dwAttributes))
                RemoveLinkItself(strPath, keptLinks);
            else if (IsEnteredFolder(dwAttributes))
                pending.push_back(strPath);
        });
    }
}

} // namespace

int DeleteAllFile(const std::wstring& strFolder, std::vector<std::wstring>& keptLinks) {
    const bool bListed = ForEachEntry(strFolder, [&](const std::wstring& strPath, DWORD dwAttributes) {
        switch (ChooseEntryAction(strPath, dwAttributes, keptLinks)) {
        case EntryAction::DeleteWhole:
            LogForceUinst(L"DeleteAllFile - DeleteFileEx (%s)", strPath.c_str());
            DeleteFileEx(strPath, 1);
            break;
        case EntryAction::Descend:
            DeleteAllFile(strPath, keptLinks);
            break;
        case EntryAction::RemoveLink:
            RemoveLinkItself(strPath, keptLinks);
            break;
        case EntryAction::SkipLink:
            break;
        }
    });
    return bListed ? 1 : 0;
}

bool IsShortcutName(const std::wstring& strDisplayName) {
    return !strDisplayName.empty() && strDisplayName != L"." && strDisplayName != L".." &&
           strDisplayName.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring BuildShortcutPath(int nCsidl, const std::wstring& strFolder,
                               const std::wstring& strDisplayName) {
    if (!IsShortcutName(strDisplayName)) return {};
    switch (nCsidl) {
    case CSIDL_COMMON_PROGRAMS:
        return strFolder + L"\\" + kStartMenuFolderName + L"\\" + strDisplayName + L".lnk";
    case CSIDL_COMMON_DESKTOPDIRECTORY:
    case CSIDL_DESKTOPDIRECTORY:
        return strFolder + L"\\" + strDisplayName + L".lnk";
    default:
        return {};
    }
}

int FindShortcutPath(int nCsidl, const std::wstring& strDisplayName, std::wstring& strPath) {
    wchar_t szFolder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, szFolder, nCsidl, FALSE)) {
        LogForceUinst(L"..GetShortcutPath failed!!..CSIDL(%d) code(%d)", nCsidl,
                      static_cast<int>(::GetLastError()));
        return 0;
    }
    strPath = BuildShortcutPath(nCsidl, szFolder, strDisplayName);
    return strPath.empty() ? 0 : 1;
}

int RemoveProductFolder(const std::wstring& strInstallLocation, const std::wstring& strSubfolder) {
    const std::wstring strFolder = strInstallLocation + L"\\" + strSubfolder;
    LogForceUinst(L"RemoveProgramFiles - [%s]", strFolder.c_str());
    // The shell delete goes through links into what they point to: every link is
    // removed as itself first, and a folder still holding one never goes whole.
    std::vector<std::wstring> keptLinks;
    const DWORD dwAttributes = ::GetFileAttributesW(strFolder.c_str());
    int bResult = 0;
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && IsLinkEntry(dwAttributes)) {
        RemoveLinkItself(strFolder, keptLinks);
        bResult = keptLinks.empty() ? 1 : 0;
    } else {
        RemoveLinksBelow(strFolder, keptLinks);
        if (!HoldsKeptLink(strFolder, keptLinks)) bResult = DeleteFileEx(strFolder, 1);
        // Something in use, or a link that stays: take away what can go, entry by
        // entry; the step fails while a link stays.
        if (!bResult) bResult = DeleteAllFile(strFolder, keptLinks) && keptLinks.empty() ? 1 : 0;
    }
    LogForceUinst(L"RemoveProgramFiles - DeleteFileEx bRC:%d", bResult);
    return bResult;
}

namespace {

// Deletes a desktop shortcut file itself (a link planted there is removed, never
// followed); true when one was removed.
bool RemoveDesktopShortcut(const std::wstring& strPath) {
    if (!::PathFileExistsW(strPath.c_str())) return false;
    if (!::DeleteFileW(strPath.c_str())) {
        LogForceUinst(L"..RemoveShortcut.. delete failed (%d)..%s",
                      static_cast<int>(::GetLastError()), strPath.c_str());
        return false;
    }
    LogForceUinst(L"..RemoveShortcut.. shortcut removed!! (%s)", strPath.c_str());
    return true;
}

} // namespace

int RemoveProductShortcuts(const std::wstring& strDisplayName) {
    // A name such as "..\..\Victim" would lead the deletes out of the shell folders.
    if (!IsShortcutName(strDisplayName)) {
        LogForceUinst(L"RemoveShortcut - display name (%s) cannot name a shortcut, no shortcut removed",
                      strDisplayName.c_str());
        return 1;
    }
    bool bChanged = false;
    std::wstring strPath;

    // The Start-menu folder goes only when nothing else is left in it.
    if (FindShortcutPath(CSIDL_COMMON_PROGRAMS, strDisplayName, strPath)) {
        DeleteFileEx(strPath, 0);
        DeleteFileEx(strPath.substr(0, strPath.find_last_of(L'\\')), 0);
        bChanged = true;
    }
    if (FindShortcutPath(CSIDL_COMMON_DESKTOPDIRECTORY, strDisplayName, strPath) &&
        RemoveDesktopShortcut(strPath))
        bChanged = true;
    // The sibling products' shortcuts go; the one named after the product stays.
    if (FindShortcutPath(CSIDL_DESKTOPDIRECTORY, strDisplayName, strPath)) {
        for (const wchar_t* pszSibling : kSiblingShortcutNames)
            if (RemoveDesktopShortcut(zivo::ReplaceAllText(strPath, strDisplayName, pszSibling)))
                bChanged = true;
    }
    if (bChanged) ::SHChangeNotify(SHCNE_ASSOCCHANGED, 0, nullptr, nullptr);
    return 1;
}
