#include "file_facts.h"

#ifdef _WIN32
#include <windows.h>

#include "handles.h"
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace ostrel_pack {

#ifdef _WIN32

namespace {

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

FileKind KindOf(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::File;
}

} // namespace

FileFacts InspectFile(const fs::path& path, Links links, bool wantIdentity) {
    FileFacts facts;
    if (!wantIdentity) {
        // Nothing is opened: the build asks this of every input, before it knows
        // that none of them names a device.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            facts.kind = IsMissing(GetLastError()) ? FileKind::Missing : FileKind::Unknown;
            return facts;
        }
        // A link's attributes are its own; followed, the handle below gives the target's.
        if (links == Links::NotFollowed || !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            facts.kind = KindOf(data.dwFileAttributes);
            facts.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
            return facts;
        }
    }
    // Backup semantics: folders open too. No access asked beyond the attributes,
    // and every sharing allowed, so nobody else's use of the file is disturbed.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::NotFollowed ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    zivo::CHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               flags, nullptr));
    if (!handle) {
        facts.kind = IsMissing(GetLastError()) ? FileKind::Missing : FileKind::Unknown;
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) return facts;
    facts.kind = GetFileType(handle.Get()) == FILE_TYPE_DISK ? KindOf(info.dwFileAttributes) : FileKind::Other;
    facts.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts.identity = FileIdentity{info.dwVolumeSerialNumber,
                                  (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return facts;
}

#else

FileFacts InspectFile(const fs::path& path, Links links, bool /*wantIdentity: stat gives it anyway*/) {
    FileFacts facts;
    struct stat st;
    int result = links == Links::Follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    if (result != 0) {
        // A dangling link or a file component in the middle of the path: no file.
        facts.kind = (errno == ENOENT || errno == ENOTDIR) ? FileKind::Missing : FileKind::Unknown;
        return facts;
    }
    facts.kind = S_ISREG(st.st_mode)   ? FileKind::File
                 : S_ISDIR(st.st_mode) ? FileKind::Folder
                 : S_ISLNK(st.st_mode) ? FileKind::Link
                                       : FileKind::Other;
    facts.size = static_cast<uint64_t>(st.st_size);
    facts.identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return facts;
}

#endif

} // namespace ostrel_pack
