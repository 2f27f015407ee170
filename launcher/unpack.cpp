#include "unpack.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "ostrel_resource.h"
#include "package_format.h"
#include "private_folder.h"
#include "utility.h"

namespace {

constexpr wchar_t kFindTag[] = L"CUnPack::FindHeader";
constexpr wchar_t kUnPackTag[] = L"CUnPack::UnPackFiles";
constexpr wchar_t kDirTag[] = L"CUnPack::GetUnPackDir";
constexpr wchar_t kUnPackFolderName[] = L"unpack";
// A left-over folder may be held for a moment (a virus scanner, a closing child).
constexpr int kCreateRetries = 20;
constexpr DWORD kCreateRetryPauseMs = 100;

zivo::CHandle OpenPackage(const std::wstring& strPath) {
    return zivo::CHandle(::CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Bytes actually read; 0 at the end of the file or on failure.
DWORD ReadSome(HANDLE hFile, void* pBuffer, DWORD cbWanted) {
    DWORD cbRead = 0;
    if (!::ReadFile(hFile, pBuffer, cbWanted, &cbRead, nullptr)) return 0;
    return cbRead;
}

bool SeekTo(HANDLE hFile, ULONGLONG ullOffset) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(ullOffset);
    return ::SetFilePointerEx(hFile, distance, nullptr, FILE_BEGIN) != FALSE;
}

void SeekForward(HANDLE hFile, ULONGLONG ullBytes) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(ullBytes);
    ::SetFilePointerEx(hFile, distance, nullptr, FILE_CURRENT);
}

std::wstring AnsiToWide(const std::string& strText) {
    if (strText.empty()) return {};
    const int cch = ::MultiByteToWideChar(CP_THREAD_ACP, 0, strText.data(),
                                          static_cast<int>(strText.size()), nullptr, 0);
    std::wstring strWide(static_cast<size_t>(cch), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, strText.data(), static_cast<int>(strText.size()),
                          strWide.data(), cch);
    return strWide;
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

// Free bytes on the drive of the temporary folder, where the working folder lies.
bool QueryFreeBytes(ULONGLONG* pullFree) {
    ULARGE_INTEGER freeTotal = {};
    if (!::GetDiskFreeSpaceExW(CUtility::GetTempFolder().c_str(), nullptr, nullptr, &freeTotal))
        return false;
    *pullFree = freeTotal.QuadPart;
    return true;
}

} // namespace

CUnPack::CUnPack(std::wstring strPackagePath)
    : m_bUnPackDirReady(FALSE), m_strPackagePath(std::move(strPackagePath)) {}

ULONGLONG CUnPack::FindHeader() {
    CUtility::WriteLog(L"[%s] Name:%s", kFindTag, m_strPackagePath.c_str());
    const zivo::CHandle file = OpenPackage(m_strPackagePath);
    if (!file) {
        const DWORD dwError = ::GetLastError();
        CUtility::WriteLog(L"[%s] Fail", kFindTag);
        CUtility::FileException(dwError, m_strPackagePath);
        return 0;
    }
    uint8_t dos[ostrel::kDosHeaderBytes] = {};
    LARGE_INTEGER length = {};
    if (ReadSome(file.Get(), dos, sizeof(dos)) != sizeof(dos) || !::GetFileSizeEx(file.Get(), &length))
        return 0;
    const int32_t lPeOffset = ostrel::PeHeaderOffset(dos);
    if (lPeOffset < 0 || length.QuadPart < lPeOffset || !SeekTo(file.Get(), lPeOffset)) return 0;

    uint8_t peHead[ostrel::kPeHeadBytes] = {};
    const DWORD cbPeHead = ReadSome(file.Get(), peHead, sizeof(peHead));
    const uint32_t cbCertificates = ostrel::CertificateTableSize(peHead, cbPeHead);
    CUtility::WriteLog(L"[%s] Sign Size:%u", kFindTag, cbCertificates);

    uint64_t ullTrailer = 0;
    uint8_t trailer[ostrel::kHeaderBytes] = {};
    if (!ostrel::TrailerOffset(static_cast<uint64_t>(length.QuadPart), cbCertificates, ullTrailer) ||
        !SeekTo(file.Get(), ullTrailer) || ReadSome(file.Get(), trailer, sizeof(trailer)) != sizeof(trailer))
        return 0;
    const ULONGLONG ullFirstEntry = ostrel::DecodeHeader(trailer).size;
    CUtility::WriteLog(L"[%s] Header offset:%llu", kFindTag, ullFirstEntry);
    return ullFirstEntry;
}

BOOL CUnPack::UnPackFiles() {
    const ULONGLONG ullFirstEntry = FindHeader();
    if (ullFirstEntry == 0) return FALSE;
    const zivo::CHandle package = OpenPackage(m_strPackagePath);
    if (!package) {
        CUtility::FileException(::GetLastError(), m_strPackagePath);
        return FALSE;
    }
    SeekTo(package.Get(), ullFirstEntry);
    std::vector<BYTE> buffer(ostrel::kCopyBlockBytes);

    int i = 0;
    for (;;) {
        uint8_t raw[ostrel::kHeaderBytes] = {};
        const DWORD cbHeader = ReadSome(package.Get(), raw, sizeof(raw));
        if (cbHeader == 0) break;
        if (cbHeader < sizeof(raw)) {
            CUtility::WriteLog(L"[%s] The package ends inside an entry header.", kUnPackTag);
            break;
        }
        const ostrel::UnPackFileHeader header = ostrel::DecodeHeader(raw);
        const int nCount = static_cast<int>(header.count);
        if (i >= nCount) break;

        ULONGLONG ullFree = 0;
        if (QueryFreeBytes(&ullFree)) {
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
            CUtility::WriteLog(L"[%s] (%d/%d)Skipped entry \"%s\" (%llu): its name %hs", kUnPackTag, i,
                               nCount, LoggableName(header.name).c_str(), header.size,
                               ostrel::DescribeNameCheck(nameCheck));
            SeekForward(package.Get(), header.size);
        } else {
            const std::wstring strTarget = strDir + AnsiToWide(ostrel::EntryNameOf(header.name));
            CUtility::WriteLog(L"[%s] (%d/%d)UnPack file name:%s (%llu)", kUnPackTag, i, nCount,
                               strTarget.c_str(), header.size);
            zivo::CHandle target(::CreateFileW(strTarget.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!target) {
                CUtility::FileException(::GetLastError(), strTarget);
                SeekForward(package.Get(), header.size);
            } else {
                const CopyOutcome outcome = CopyEntry(package.Get(), target.Get(), header.size, buffer);
                target.Reset();
                if (outcome.ullLeft == 0) {
                    CUtility::WriteLog(L"[%s] UnPack count:%d len:%llu File:%s", kUnPackTag, i,
                                       outcome.ullWritten, strTarget.c_str());
                } else {
                    // A partial file would pass for the real one: none is left.
                    if (outcome.dwWriteError != ERROR_SUCCESS)
                        CUtility::FileException(outcome.dwWriteError, strTarget);
                    ::DeleteFileW(strTarget.c_str());
                    CUtility::WriteLog(L"[%s] Incomplete file removed:%s (%llu of %llu bytes)", kUnPackTag,
                                       strTarget.c_str(), outcome.ullWritten, header.size);
                    if (outcome.bPackageEnded) break;
                    SeekForward(package.Get(), outcome.ullLeft);
                }
            }
        }
        if (i == nCount) break;
    }
    CUtility::WriteLog(L"[%s] UnPack total %d files.", kUnPackTag, i);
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
        m_strUnPackDir = CUtility::GetTempFolder() + kUnPackFolderName + L"\\";
        m_bUnPackDirReady = MakeUnPackDir();
        if (!m_bUnPackDirReady)
            CUtility::WriteLog(L"[%s] Cannot create the working folder afresh:%s", kDirTag,
                               m_strUnPackDir.c_str());
    }
    return m_strUnPackDir;
}

BOOL CUnPack::MakeUnPackDir() {
    std::wstring strFolder = m_strUnPackDir;
    strFolder.pop_back();
    std::wstring strParent = strFolder;
    CUtility::RemovePathLevels(strParent, 1);
    if (!CUtility::IsPathExist(strParent)) ::SHCreateDirectoryExW(nullptr, strParent.c_str(), nullptr);

    // Only a folder this call creates is used: one that was already there, or
    // that reappears between removing and creating, may hold planted files.
    for (int nAttempt = 0; nAttempt <= kCreateRetries; ++nAttempt) {
        if (nAttempt > 0) ::Sleep(kCreateRetryPauseMs);
        if (CUtility::IsPathExist(strFolder)) CleanUnPackDir();
        if (ostrel::CreatePrivateFolder(strFolder)) return TRUE;
    }
    return FALSE;
}

void CUnPack::CleanUnPackDir() {
    if (m_strUnPackDir.empty()) return;
    CUtility::DeleteDirTree(m_strUnPackDir);
    std::wstring strFolder = m_strUnPackDir;
    while (!strFolder.empty() && strFolder.back() == L'\\') strFolder.pop_back();
    std::wstring strTemp = strFolder;
    CUtility::RemovePathLevels(strTemp, 1);
    // The working folder may be the current directory, which cannot be removed.
    ::SetCurrentDirectoryW(strTemp.c_str());
    CUtility::SafeRemoveDir(strFolder);
}
