#include "held_tree.h"

#include <winternl.h>

#include "folder_handle.h"
#include "handles.h"

namespace ostrel {
namespace {

// Deep enough for any tree the launcher writes (it writes none below its folder);
// a deeper one is left rather than followed further.
constexpr int kMaxDepth = 16;
constexpr DWORD kListingBytes = 64 * 1024;

// The names directly inside the folder, "." and ".." left out.
std::vector<std::wstring> NamesIn(HANDLE hFolder) {
    std::vector<std::wstring> names;
    std::vector<BYTE> buffer(kListingBytes);
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(hFolder, infoClass, buffer.data(), kListingBytes)) {
        infoClass = FileIdBothDirectoryInfo;
        for (const BYTE* p = buffer.data();;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(p);
            const std::wstring strName(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (strName != L"." && strName != L"..") names.push_back(strName);
            if (entry->NextEntryOffset == 0) break;
            p += entry->NextEntryOffset;
        }
    }
    return names;
}

// The entry strName inside hFolder, as itself: a link is opened as the link.
zivo::CHandle OpenChild(HANDLE hFolder, const std::wstring& strName) {
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t*>(strName.c_str());
    name.Length = static_cast<USHORT>(strName.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, hFolder, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE hChild = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &hChild, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    return status < 0 ? zivo::CHandle() : zivo::CHandle(hChild);
}

BOOL RemoveInside(HANDLE hFolder, const std::wstring& strPrefix, int nDepth, std::vector<std::wstring>* pLeft) {
    BOOL bAllGone = TRUE;
    for (const std::wstring& strName : NamesIn(hFolder)) {
        const zivo::CHandle child = OpenChild(hFolder, strName);
        FILE_BASIC_INFO basic = {};
        if (!child || !::GetFileInformationByHandleEx(child.Get(), FileBasicInfo, &basic, sizeof(basic))) {
            pLeft->push_back(strPrefix + strName);
            bAllGone = FALSE;
            continue;
        }
        // A folder that is no link is emptied through its own handle; a link is
        // never entered, only removed.
        const bool bPlainFolder = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                  (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (bPlainFolder && nDepth < kMaxDepth) RemoveInside(child.Get(), strPrefix + strName + L"\\", nDepth + 1, pLeft);
        // A read-only file refuses deletion.
        if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle(child.Get(), FileBasicInfo, &basic, sizeof(basic));
        }
        if (!DeleteByHandle(child.Get())) {
            pLeft->push_back(strPrefix + strName);
            bAllGone = FALSE;
        }
    }
    return bAllGone;
}

} // namespace

BOOL EmptyHeldFolder(HANDLE hFolder, std::vector<std::wstring>* pLeft) {
    return RemoveInside(hFolder, L"", 0, pLeft);
}

} // namespace ostrel
