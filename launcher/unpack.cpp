#include "unpack.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "ostrel_resource.h"
#include "package_format.h"
#include "private_folder.h"
#include "text.h"
#include "utility.h"

namespace {

constexpr wchar_t kFindTag[] = L"CUnPack::FindHeader";
constexpr wchar_t kUnPackTag[] = L"CUnPack::UnPackFiles";
constexpr wchar_t kDirTag[] = L"CUnPack::GetUnPackDir";
constexpr wchar_t kUnPackFolderName[] = L"unpack";
// Names tried for a fresh working folder when "unpack" is held by another process.
constexpr int kFreshFolderAttempts = 10;
// Processes that outlive the child may hold a file in the working folder for a
// moment (a console host, a virus scanner): the final clean-up retries this long.
constexpr int kCleanRetries = 20;
constexpr DWORD kCleanRetryPauseMs = 50;

// Bytes actually read; 0 at the end of the file or on failure.
DWORD ReadSome(HANDLE hFile, void* pBuffer, DWORD cbWanted) {
    DWORD cbRead = 0;
    if (!::ReadFile(hFile, pBuffer, cbWanted, &cbRead, nullptr)) return 0;
    return cbRead;
}

// Offsets from a package beyond what a signed 64-bit seek takes are refused, never
// wrapped to some other position.
bool SeekTo(HANDLE hFile, ULONGLONG ullOffset) {
    if (ullOffset > static_cast<ULONGLONG>(MAXLONGLONG)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(ullOffset);
    return ::SetFilePointerEx(hFile, distance, nullptr, FILE_BEGIN) != FALSE;
}

bool SeekForward(HANDLE hFile, ULONGLONG ullBytes) {
    if (ullBytes > static_cast<ULONGLONG>(MAXLONGLONG)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(ullBytes);
    return ::SetFilePointerEx(hFile, distance, nullptr, FILE_CURRENT) != FALSE;
}

bool ReadAt(HANDLE hFile, ULONGLONG ullOffset, void* pBuffer, DWORD cb) {
    return SeekTo(hFile, ullOffset) && ReadSome(hFile, pBuffer, cb) == cb;
}

// Free bytes on the drive of the folder, where the working folder lies.
bool QueryFreeBytes(const std::wstring& strFolder, ULONGLONG* pullFree) {
    ULARGE_INTEGER freeTotal = {};
    if (!::GetDiskFreeSpaceExW(strFolder.c_str(), nullptr, nullptr, &freeTotal)) return false;
    *pullFree = freeTotal.QuadPart;
    return true;
}

ostrel::FreeSpaceQuery g_pfnFreeSpace = QueryFreeBytes;

// Clusters of the largest size NTFS uses: assumed when the drive does not tell.
constexpr ULONGLONG kLargestClusterBytes = 2 * 1024 * 1024;

ULONGLONG ClusterBytes(const std::wstring& strFolder) {
    wchar_t szVolume[MAX_PATH + 1] = {};
    DWORD dwSectorsPerCluster = 0, dwBytesPerSector = 0, dwFreeClusters = 0, dwClusters = 0;
    if (!::GetVolumePathNameW(strFolder.c_str(), szVolume, MAX_PATH + 1) ||
        !::GetDiskFreeSpaceW(szVolume, &dwSectorsPerCluster, &dwBytesPerSector, &dwFreeClusters, &dwClusters) ||
        dwSectorsPerCluster == 0 || dwBytesPerSector == 0)
        return kLargestClusterBytes;
    return static_cast<ULONGLONG>(dwSectorsPerCluster) * dwBytesPerSector;
}

// A name from a package that was refused, fit for one log line: bytes outside
// printable ASCII as \xNN.
std::wstring LoggableName(const char field[ostrel::kEntryNameBytes]) {
    std::wstring strName;
    for (char c : ostrel::EntryNameOf(field)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            strName += static_cast<wchar_t>(u);
        } else {
            wchar_t szHex[8] = {};
            std::swprintf(szHex, 8, L"\\x%02X", u);
            strName += szHex;
        }
    }
    return strName;
}

struct CopyOutcome {
    ULONGLONG ullWritten = 0;
    ULONGLONG ullLeft = 0;      // data bytes of the entry not copied
    bool bPackageEnded = false; // the package ended inside the entry's data
    DWORD dwWriteError = ERROR_SUCCESS;
};

// Copies ullSize bytes block by block; every block writes exactly what was read.
CopyOutcome CopyEntry(HANDLE hPackage, HANDLE hTarget, ULONGLONG ullSize, std::vector<BYTE>& buffer) {
    CopyOutcome outcome;
    outcome.ullLeft = ullSize;
    while (outcome.ullLeft > 0) {
        const DWORD cbWanted =
            static_cast<DWORD>(std::min<ULONGLONG>(outcome.ullLeft, buffer.size()));
        const DWORD cbRead = ReadSome(hPackage, buffer.data(), cbWanted);
        if (cbRead == 0) {
            outcome.bPackageEnded = true;
            break;
        }
        outcome.ullLeft -= cbRead;
        DWORD cbWritten = 0;
        if (!::WriteFile(hTarget, buffer.data(), cbRead, &cbWritten, nullptr) || cbWritten != cbRead) {
            outcome.dwWriteError = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_WRITE_FAULT;
            outcome.ullWritten += cbWritten;
            break;
        }
        outcome.ullWritten += cbRead;
    }
    return outcome;
}

// Holds the folder: read and write sharing let files be created and renamed inside;
// without delete sharing the folder itself cannot be renamed or removed while it is
// held. Invalid when the name is not a plain folder (a link is opened as itself).
zivo::CHandle PinFolder(const std::wstring& strFolder) {
    zivo::CHandle folder(::CreateFileW(strFolder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (folder && ::GetFileInformationByHandle(folder.Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return folder;
    return {};
}

} // namespace

CUnPack::CUnPack(std::wstring strPackagePath)
    : m_dwOpenError(ERROR_SUCCESS), m_ullArchiveEnd(0), m_bDamaged(FALSE), m_bUnPackDirReady(FALSE),
      m_strPackagePath(std::move(strPackagePath)) {}

CUnPack::~CUnPack() = default;

void CUnPack::SetFreeSpaceQuery(ostrel::FreeSpaceQuery pfnQuery) {
    g_pfnFreeSpace = pfnQuery != nullptr ? pfnQuery : QueryFreeBytes;
}

BOOL CUnPack::OpenPackage() {
    if (m_hPackage) return TRUE;
    // Without write or delete sharing nobody can change, rename or replace the file
    // while the launcher reads it: what was checked is what is unpacked.
    m_hPackage.Reset(::CreateFileW(m_strPackagePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    m_dwOpenError = m_hPackage ? ERROR_SUCCESS : ::GetLastError();
    return m_hPackage ? TRUE : FALSE;
}

void CUnPack::RefuseDamaged(const wchar_t* pszTag, const char* pszReason) {
    m_bDamaged = TRUE;
    CUtility::WriteLog(L"[%s] The package is damaged (%hs): nothing of it is unpacked.", pszTag, pszReason);
}

ULONGLONG CUnPack::FindHeader() {
    CUtility::WriteLog(L"[%s] Name:%s", kFindTag, m_strPackagePath.c_str());
    if (!OpenPackage()) {
        const DWORD dwError = m_dwOpenError;
        ::SetLastError(dwError);
        CUtility::WriteLog(L"[%s] Fail", kFindTag);
        CUtility::FileException(dwError, m_strPackagePath);
        return 0;
    }
    const HANDLE hFile = m_hPackage.Get();
    uint8_t dos[ostrel::kDosHeaderBytes] = {};
    LARGE_INTEGER length = {};
    if (!ReadAt(hFile, 0, dos, sizeof(dos)) || !::GetFileSizeEx(hFile, &length)) return 0;
    const int32_t lPeOffset = ostrel::PeHeaderOffset(dos);
    if (lPeOffset < 0 || length.QuadPart < lPeOffset || !SeekTo(hFile, lPeOffset)) return 0;

    uint8_t peHead[ostrel::kPeHeadBytes] = {};
    const DWORD cbPeHead = ReadSome(hFile, peHead, sizeof(peHead));
    const uint32_t cbCertificates = ostrel::CertificateTableSize(peHead, cbPeHead);
    CUtility::WriteLog(L"[%s] Sign Size:%u", kFindTag, cbCertificates);

    uint64_t ullTrailer = 0;
    uint8_t trailer[ostrel::kHeaderBytes] = {};
    if (!ostrel::TrailerOffset(static_cast<uint64_t>(length.QuadPart), cbCertificates, ullTrailer)) {
        RefuseDamaged(kFindTag, "the file is too short for its trailer and signature");
        return 0;
    }
    if (!ReadAt(hFile, ullTrailer, trailer, sizeof(trailer))) return 0;
    const ULONGLONG ullFirstEntry = ostrel::DecodeHeader(trailer).size;
    CUtility::WriteLog(L"[%s] Header offset:%llu", kFindTag, ullFirstEntry);
    if (ullFirstEntry == 0) return 0;  // a launcher without archive

    // Where the image's sections end: an archive cannot start before.
    const uint32_t nSections = ostrel::SectionCount(peHead, cbPeHead);
    const uint64_t ullSectionTable = static_cast<uint64_t>(lPeOffset) + ostrel::kPeSignatureAndFileHeader +
                                     ostrel::OptionalHeaderSize(peHead, cbPeHead);
    uint8_t sections[ostrel::kSectionHeaderBytes * 96] = {};
    const DWORD cbSections = std::min<DWORD>(nSections, 96) * ostrel::kSectionHeaderBytes;
    const uint64_t ullImageEnd = ReadAt(hFile, ullSectionTable, sections, cbSections)
                                     ? ostrel::SectionsEnd(sections, cbSections, nSections)
                                     : ullSectionTable;
    if (const char* pszReason = ostrel::CheckFirstEntryOffset(ullFirstEntry, ullImageEnd, ullTrailer)) {
        RefuseDamaged(kFindTag, pszReason);
        return 0;
    }
    m_ullArchiveEnd = ullTrailer;
    return ullFirstEntry;
}

BOOL CUnPack::CheckEntries(ULONGLONG ullFirstEntry) {
    // Every header and every size is checked against the file before the first
    // byte is written, so that a package cut short or damaged runs nothing.
    ULONGLONG ullAt = ullFirstEntry;
    for (uint32_t i = 0;; ++i) {
        if (ullAt == m_ullArchiveEnd && i == 0) break;  // no entry header at all
        uint8_t raw[ostrel::kHeaderBytes] = {};
        if (const char* pszReason = ostrel::CheckEntryBounds(ullAt, 0, m_ullArchiveEnd)) {
            RefuseDamaged(kUnPackTag, pszReason);
            return FALSE;
        }
        if (!ReadAt(m_hPackage.Get(), ullAt, raw, sizeof(raw))) {
            RefuseDamaged(kUnPackTag, "an entry header cannot be read");
            return FALSE;
        }
        const ostrel::UnPackFileHeader header = ostrel::DecodeHeader(raw);
        if (i >= header.count) break;
        if (const char* pszReason = ostrel::CheckEntryBounds(ullAt, header.size, m_ullArchiveEnd)) {
            RefuseDamaged(kUnPackTag, pszReason);
            return FALSE;
        }
        ullAt += ostrel::kHeaderBytes + header.size;
        if (i + 1 == header.count) break;
    }
    return TRUE;
}

BOOL CUnPack::UnPackFiles() {
    const ULONGLONG ullFirstEntry = FindHeader();
    if (ullFirstEntry == 0) return FALSE;
    if (!CheckEntries(ullFirstEntry)) return FALSE;
    const HANDLE hPackage = m_hPackage.Get();
    if (!SeekTo(hPackage, ullFirstEntry)) return FALSE;
    std::vector<BYTE> buffer(ostrel::kCopyBlockBytes);
    const std::wstring strTemp = CUtility::GetTempFolder();
    ostrel::CFreeSpaceEstimate freeSpace(ClusterBytes(strTemp));

    uint32_t i = 0;
    for (;;) {
        uint8_t raw[ostrel::kHeaderBytes] = {};
        const DWORD cbHeader = ReadSome(hPackage, raw, sizeof(raw));
        if (cbHeader == 0) break;
        if (cbHeader < sizeof(raw)) {
            CUtility::WriteLog(L"[%s] The package ends inside an entry header.", kUnPackTag);
            break;
        }
        const ostrel::UnPackFileHeader header = ostrel::DecodeHeader(raw);
        const uint32_t nCount = header.count;
        if (i >= nCount) break;

        if (!freeSpace.CoversEntry(header.size)) {
            ULONGLONG ullMeasured = 0;
            const bool bKnown = g_pfnFreeSpace(strTemp, &ullMeasured);
            freeSpace.Measured(bKnown, ullMeasured);
        }
        if (freeSpace.IsKnown()) {
            const ULONGLONG ullFree = freeSpace.Free();
            CUtility::WriteLog(L"[%s]  FreeSpace:%lld FileSize:%lld", kUnPackTag, ullFree, header.size);
            if (!ostrel::HasRoomFor(ullFree, header.size)) {
                const std::wstring strCaption = CUtility::LoadText(IDS_OSTREL_CAPTION);
                const std::wstring strText = CUtility::LoadText(IDS_OSTREL_NO_DISK_SPACE);
                CUtility::WriteLog(L"[%s] %s", kUnPackTag, strText.c_str());
                ::MessageBoxW(nullptr, strText.c_str(), strCaption.c_str(), MB_OK);
                return FALSE;
            }
        } else {
            CUtility::WriteLog(L"[%s]  FreeSpace:unknown FileSize:%lld", kUnPackTag, header.size);
        }

        const std::wstring strDir = GetUnPackDir();
        if (!m_bUnPackDirReady) return FALSE;
        ++i;
        const ostrel::NameCheck nameCheck = ostrel::CheckEntryNameField(header.name);
        if (nameCheck != ostrel::NameCheck::Ok) {
            // Such a name could reach outside the working folder or a device: the
            // entry is written nowhere.
            CUtility::WriteLog(L"[%s] (%u/%u)Skipped entry \"%s\" (%llu): its name %hs", kUnPackTag, i,
                               nCount, LoggableName(header.name).c_str(), header.size,
                               ostrel::DescribeNameCheck(nameCheck));
            if (!SeekForward(hPackage, header.size)) break;
        } else {
            const std::wstring strTarget =
                strDir + zivo::WideFromBytes(CP_THREAD_ACP, ostrel::EntryNameOf(header.name));
            CUtility::WriteLog(L"[%s] (%u/%u)UnPack file name:%s (%llu)", kUnPackTag, i, nCount,
                               strTarget.c_str(), header.size);
            zivo::CHandle target(::CreateFileW(strTarget.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!target) {
                CUtility::FileException(::GetLastError(), strTarget);
                if (!SeekForward(hPackage, header.size)) break;
            } else {
                const CopyOutcome outcome = CopyEntry(hPackage, target.Get(), header.size, buffer);
                target.Reset();
                if (outcome.ullLeft == 0) {
                    CUtility::WriteLog(L"[%s] UnPack count:%u len:%llu File:%s", kUnPackTag, i,
                                       outcome.ullWritten, strTarget.c_str());
                } else {
                    // A partial file would pass for the real one: none is left.
                    if (outcome.dwWriteError != ERROR_SUCCESS)
                        CUtility::FileException(outcome.dwWriteError, strTarget);
                    ::DeleteFileW(strTarget.c_str());
                    CUtility::WriteLog(L"[%s] Incomplete file removed:%s (%llu of %llu bytes)", kUnPackTag,
                                       strTarget.c_str(), outcome.ullWritten, header.size);
                    if (outcome.bPackageEnded || !SeekForward(hPackage, outcome.ullLeft)) break;
                }
            }
        }
        freeSpace.Took(header.size);
        if (i == nCount) break;
    }
    CUtility::WriteLog(L"[%s] UnPack total %u files.", kUnPackTag, i);
    return TRUE;
}

DWORD WINAPI CUnPack::UnPackThreadProc(LPVOID pParam) {
    static_cast<CUnPack*>(pParam)->UnPackFiles();
    return 0;
}

int CUnPack::RunUnPackThread() {
    if (m_hThread) return 0;
    m_hThread.Reset(::CreateThread(nullptr, 0, UnPackThreadProc, this, 0, nullptr));
    if (m_hThread && ::WaitForSingleObject(m_hThread.Get(), INFINITE) == WAIT_OBJECT_0) m_hThread.Reset();
    return 0;
}

std::wstring CUnPack::GetUnPackDir() {
    if (m_strUnPackDir.empty()) {
        const std::wstring strTemp = CUtility::GetTempFolder();
        m_strUnPackDir = strTemp + kUnPackFolderName + L"\\";
        // Without a temporary folder the name would be relative to the current one.
        m_bUnPackDirReady = !strTemp.empty() && MakeUnPackDir();
        if (!m_bUnPackDirReady)
            CUtility::WriteLog(L"[%s] Cannot create the working folder afresh:%s", kDirTag,
                               m_strUnPackDir.c_str());
    }
    return m_strUnPackDir;
}

BOOL CUnPack::CreatePinnedFolder(const std::wstring& strFolder) {
    if (!ostrel::CreatePrivateFolder(strFolder)) return FALSE;
    // Replaced between creating and holding it, it is not the launcher's folder.
    m_hUnPackDir = PinFolder(strFolder);
    return m_hUnPackDir ? TRUE : FALSE;
}

BOOL CUnPack::ClearLeftOver(const std::wstring& strFolder) {
    const DWORD dwAttributes = ::GetFileAttributesW(strFolder.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return TRUE;
    // A file, or a link of any kind, is left alone: deleting or moving it by name
    // could reach what it points to. The run uses a fresh folder instead.
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FALSE;
    // A tree the launcher did not make is never walked: a user may turn any folder
    // in it into a link while it is being deleted. It is moved aside and left.
    wchar_t szSuffix[48] = {};
    std::swprintf(szSuffix, 48, L".left-over.%lu.%lu", ::GetCurrentProcessId(), ::GetTickCount());
    const std::wstring strAside = strFolder + szSuffix;
    if (!::MoveFileExW(strFolder.c_str(), strAside.c_str(), 0)) return FALSE;
    CUtility::WriteLog(L"[%s] Left-over working folder moved aside:%s", kDirTag, strAside.c_str());
    return TRUE;
}

BOOL CUnPack::MakeUnPackDir() {
    std::wstring strFolder = m_strUnPackDir;
    strFolder.pop_back();
    std::wstring strParent = strFolder;
    CUtility::RemovePathLevels(strParent, 1);
    if (!CUtility::IsPathExist(strParent)) ::SHCreateDirectoryExW(nullptr, strParent.c_str(), nullptr);

    // Only a folder this call creates is used: one that was already there, or
    // that reappears between clearing and creating, may hold planted files.
    if (ClearLeftOver(strFolder) && CreatePinnedFolder(strFolder)) return TRUE;
    // "unpack" is held by another process, or is no plain folder: a fresh folder of
    // this run's own.
    for (int nAttempt = 0; nAttempt < kFreshFolderAttempts; ++nAttempt) {
        wchar_t szSuffix[32] = {};
        std::swprintf(szSuffix, 32, L".%lu.%d", ::GetCurrentProcessId(), nAttempt);
        if (CreatePinnedFolder(strFolder + szSuffix)) {
            m_strUnPackDir = strFolder + szSuffix + L"\\";
            CUtility::WriteLog(L"[%s] The working folder cannot be made afresh, a fresh one is used:%s", kDirTag,
                               m_strUnPackDir.c_str());
            return TRUE;
        }
    }
    return FALSE;
}

void CUnPack::RemoveUnPackDirOnce() {
    std::wstring strFolder = m_strUnPackDir;
    while (!strFolder.empty() && strFolder.back() == L'\\') strFolder.pop_back();
    // The folder is the launcher's own (private and held): its contents are deleted
    // while it is still held, so that it cannot have been replaced meanwhile.
    if (m_hUnPackDir) CUtility::DeleteDirTree(m_strUnPackDir);
    std::wstring strTemp = strFolder;
    CUtility::RemovePathLevels(strTemp, 1);
    // The working folder may be the current directory, which cannot be removed.
    if (!::SetCurrentDirectoryW(strTemp.c_str()))
        CUtility::WriteLog(L"[%s] Cannot leave the working folder:%s", kDirTag, strFolder.c_str());
    // Released only for the removal: whatever stands at the name then is removed as
    // itself, never entered.
    m_hUnPackDir.Reset();
    CUtility::SafeRemoveDir(strFolder);
}

BOOL CUnPack::CleanUnPackDir() {
    if (m_strUnPackDir.empty() || !m_bUnPackDirReady) return FALSE;
    std::wstring strFolder = m_strUnPackDir;
    strFolder.pop_back();
    for (int nAttempt = 0; nAttempt <= kCleanRetries; ++nAttempt) {
        if (nAttempt > 0) ::Sleep(kCleanRetryPauseMs);
        if (!m_hUnPackDir && !CUtility::IsPathExist(strFolder)) return TRUE;
        // Held again for the next try: the contents are only walked while held.
        if (!m_hUnPackDir) m_hUnPackDir = PinFolder(strFolder);
        RemoveUnPackDirOnce();
        if (!CUtility::IsPathExist(strFolder)) return TRUE;
    }
    CUtility::WriteLog(L"[%s] The working folder could not be removed:%s", kDirTag, strFolder.c_str());
    return FALSE;
}
