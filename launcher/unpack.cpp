#include "unpack.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "folder_handle.h"
#include "notice_box.h"
#include "ostrel_resource.h"
#include "package_format.h"
#include "text.h"
#include "utility.h"

namespace {

constexpr wchar_t kFindTag[] = L"CUnPack::FindHeader";
constexpr wchar_t kUnPackTag[] = L"CUnPack::UnPackFiles";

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

// The next entry header; false at the end of the package, or where the package ends
// inside a header (logged).
bool ReadEntryHeader(HANDLE hPackage, ostrel::UnPackFileHeader& header) {
    uint8_t raw[ostrel::kHeaderBytes] = {};
    const DWORD cbHeader = ReadSome(hPackage, raw, sizeof(raw));
    if (cbHeader == 0) return false;
    if (cbHeader < sizeof(raw)) {
        CUtility::WriteLog(L"[%s] The package ends inside an entry header.", kUnPackTag);
        return false;
    }
    header = ostrel::DecodeHeader(raw);
    return true;
}

// Tells the user (and the log) that the drive is too full to go on.
void ReportNoDiskSpace() {
    const std::wstring strCaption = CUtility::LoadText(IDS_OSTREL_CAPTION);
    const std::wstring strText = CUtility::LoadText(IDS_OSTREL_NO_DISK_SPACE);
    CUtility::WriteLog(L"[%s] %s", kUnPackTag, strText.c_str());
    ostrel::ShowNoticeBox(kUnPackTag, L"not enough disk space", strText, strCaption, 0);
}

// Measures the drive again when the estimate does not cover the entry. false, once
// the user has been told, when a measurement shows no room for it; an unknown free
// space lets the entry through.
bool HasRoomForEntry(ostrel::CFreeSpaceEstimate& freeSpace, const std::wstring& strDir, ULONGLONG ullSize) {
    if (!freeSpace.CoversEntry(ullSize)) {
        ULONGLONG ullMeasured = 0;
        const bool bKnown = g_pfnFreeSpace(strDir, &ullMeasured);
        freeSpace.Measured(bKnown, ullMeasured);
    }
    if (!freeSpace.IsKnown()) {
        CUtility::WriteLog(L"[%s]  FreeSpace:unknown FileSize:%lld", kUnPackTag, ullSize);
        return true;
    }
    const ULONGLONG ullFree = freeSpace.Free();
    CUtility::WriteLog(L"[%s]  FreeSpace:%lld FileSize:%lld", kUnPackTag, ullFree, ullSize);
    if (ostrel::HasRoomFor(ullFree, ullSize)) return true;
    ReportNoDiskSpace();
    return false;
}

// Keeps the first write failure of the run.
void NoteWriteError(DWORD dwError, DWORD& dwFirstWriteError) {
    if (dwFirstWriteError == ERROR_SUCCESS) dwFirstWriteError = dwError;
}

// After a copy that left the entry unfinished: a partial file would pass for the
// real one, so none is left. false when the package cannot be read on.
bool DropIncompleteFile(HANDLE hPackage, zivo::CHandle& target, const std::wstring& strTarget,
                        const CopyOutcome& outcome, ULONGLONG ullSize, DWORD& dwFirstWriteError) {
    if (outcome.dwWriteError != ERROR_SUCCESS) {
        CUtility::FileException(outcome.dwWriteError, strTarget);
        NoteWriteError(outcome.dwWriteError, dwFirstWriteError);
    }
    // Deleted through its own handle: the name is never looked up again.
    ostrel::DeleteByHandle(target.Get());
    target.Reset();
    CUtility::WriteLog(L"[%s] Incomplete file removed:%s (%llu of %llu bytes)", kUnPackTag, strTarget.c_str(),
                       outcome.ullWritten, ullSize);
    return !outcome.bPackageEnded && SeekForward(hPackage, outcome.ullLeft);
}

// Copies the entry's data into the file strName of the held working folder
// (strTarget is its full path, for the log); a failure to write is noted in
// dwFirstWriteError. false when the package cannot be read on.
bool WriteEntry(HANDLE hPackage, const ostrel::UnPackFileHeader& header, uint32_t nIndex, HANDLE hFolder,
                const std::wstring& strName, const std::wstring& strTarget, std::vector<BYTE>& buffer,
                DWORD& dwFirstWriteError) {
    CUtility::WriteLog(L"[%s] (%u/%u)UnPack file name:%s (%llu)", kUnPackTag, nIndex, header.count,
                       strTarget.c_str(), header.size);
    // Created inside the folder the launcher holds, never by a path looked up afresh.
    DWORD dwError = ERROR_SUCCESS;
    zivo::CHandle target = ostrel::CreateFileIn(hFolder, strName, &dwError);
    if (!target) {
        ::SetLastError(dwError);
        CUtility::FileException(dwError, strTarget);
        NoteWriteError(dwError, dwFirstWriteError);
        return SeekForward(hPackage, header.size);
    }
    const CopyOutcome outcome = CopyEntry(hPackage, target.Get(), header.size, buffer);
    if (outcome.ullLeft != 0)
        return DropIncompleteFile(hPackage, target, strTarget, outcome, header.size, dwFirstWriteError);
    target.Reset();
    CUtility::WriteLog(L"[%s] UnPack count:%u len:%llu File:%s", kUnPackTag, nIndex, outcome.ullWritten,
                       strTarget.c_str());
    return true;
}

// One entry, its header just read, number nIndex of the archive: written into the
// working folder strDir, or passed over when its name is not a plain file name.
// false when the package cannot be read on.
bool UnPackEntry(HANDLE hPackage, const ostrel::UnPackFileHeader& header, uint32_t nIndex, HANDLE hFolder,
                 const std::wstring& strDir, std::vector<BYTE>& buffer, DWORD& dwFirstWriteError) {
    const ostrel::NameCheck nameCheck = ostrel::CheckEntryNameField(header.name);
    if (nameCheck == ostrel::NameCheck::Ok) {
        const std::wstring strName = zivo::WideFromBytes(CP_THREAD_ACP, ostrel::EntryNameOf(header.name));
        return WriteEntry(hPackage, header, nIndex, hFolder, strName, strDir + strName, buffer, dwFirstWriteError);
    }
    // Such a name could reach outside the working folder or a device: the entry is
    // written nowhere.
    CUtility::WriteLog(L"[%s] (%u/%u)Skipped entry \"%s\" (%llu): its name %hs", kUnPackTag, nIndex, header.count,
                       LoggableName(header.name).c_str(), header.size, ostrel::DescribeNameCheck(nameCheck));
    return SeekForward(hPackage, header.size);
}

} // namespace

CUnPack::CUnPack(std::wstring strPackagePath)
    : m_dwOpenError(ERROR_SUCCESS), m_ullArchiveEnd(0), m_bDamaged(FALSE), m_bNoArchive(FALSE), m_dwWriteError(ERROR_SUCCESS),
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
    // A file whose headers cannot be read runs nothing, as a damaged one.
    if (!ReadAt(hFile, 0, dos, sizeof(dos)) || !::GetFileSizeEx(hFile, &length)) {
        RefuseDamaged(kFindTag, "its headers cannot be read");
        return 0;
    }
    const int32_t lPeOffset = ostrel::PeHeaderOffset(dos);
    if (lPeOffset < 0 || length.QuadPart < lPeOffset || !SeekTo(hFile, lPeOffset)) {
        RefuseDamaged(kFindTag, "its headers cannot be read");
        return 0;
    }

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
    if (!ReadAt(hFile, ullTrailer, trailer, sizeof(trailer))) {
        RefuseDamaged(kFindTag, "its trailer cannot be read");
        return 0;
    }
    const ULONGLONG ullFirstEntry = ostrel::DecodeHeader(trailer).size;
    CUtility::WriteLog(L"[%s] Header offset:%llu", kFindTag, ullFirstEntry);

    // Where the image ends (its sections, and the symbols of a program that was not
    // stripped): an archive cannot start before, and a bare launcher holds no more.
    const uint32_t nSections = ostrel::SectionCount(peHead, cbPeHead);
    const uint64_t ullSectionTable = static_cast<uint64_t>(lPeOffset) + ostrel::kPeSignatureAndFileHeader +
                                     ostrel::OptionalHeaderSize(peHead, cbPeHead);
    uint8_t sections[ostrel::kSectionHeaderBytes * 96] = {};
    const DWORD cbSections = std::min<DWORD>(nSections, 96) * ostrel::kSectionHeaderBytes;
    uint64_t ullImageEnd = ReadAt(hFile, ullSectionTable, sections, cbSections)
                               ? ostrel::SectionsEnd(sections, cbSections, nSections)
                               : ullSectionTable;
    const uint32_t ulSymbols = ostrel::SymbolTablePointer(peHead, cbPeHead);
    if (ulSymbols != 0) {
        const uint32_t nSymbols = ostrel::SymbolCount(peHead, cbPeHead);
        // The string table's size leads it; Windows runs little-endian, as the file is written.
        uint32_t cbStrings = 0;
        if (!ReadAt(hFile, uint64_t{ulSymbols} + uint64_t{nSymbols} * ostrel::kSymbolBytes, &cbStrings,
                    sizeof(cbStrings)))
            cbStrings = 0;
        ullImageEnd = std::max(ullImageEnd, ostrel::SymbolsEnd(ulSymbols, nSymbols, cbStrings));
    }
    // A launcher with nothing appended has no archive, whatever its last bytes look
    // like; one whose archive lost its trailer runs nothing.
    const char* pszAppended =
        ostrel::CheckWithoutArchive(static_cast<uint64_t>(length.QuadPart), cbCertificates, ullImageEnd);
    if (pszAppended == nullptr) {
        m_bNoArchive = TRUE;
        CUtility::WriteLog(L"[%s] The package holds no archive: nothing is unpacked.", kFindTag);
        return 0;
    }
    if (ullFirstEntry == 0) {
        RefuseDamaged(kFindTag, pszAppended);
        return 0;
    }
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
    // The drive that counts is the working folder's.
    const std::wstring strDir = m_folder.GetUnPackDir();
    if (!m_folder.IsUnPackDirReady()) return FALSE;
    ostrel::CFreeSpaceEstimate freeSpace(ClusterBytes(strDir));

    uint32_t i = 0;
    for (;;) {
        ostrel::UnPackFileHeader header;
        if (!ReadEntryHeader(hPackage, header) || i >= header.count) break;
        if (!HasRoomForEntry(freeSpace, strDir, header.size)) {
            NoteWriteError(ERROR_DISK_FULL, m_dwWriteError);
            return FALSE;
        }
        ++i;
        if (!UnPackEntry(hPackage, header, i, m_folder.Handle(), strDir, buffer, m_dwWriteError)) break;
        freeSpace.Took(header.size);
        if (i == header.count) break;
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
