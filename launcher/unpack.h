#pragma once
// Reads the archive appended to the launcher and copies its files into the working
// folder (see CUnPackFolder).
#include <windows.h>
#include <string>

#include "handles.h"
#include "unpack_folder.h"

namespace ostrel {

// Free bytes on the drive against an entry's size; equal is enough.
inline bool HasRoomFor(ULONGLONG ullFreeBytes, ULONGLONG ullSize) { return ullFreeBytes >= ullSize; }

// What an entry may take from the drive: its data in whole clusters and one cluster
// more for what the file system keeps about the file (and for the log lines).
inline ULONGLONG DiskBytesFor(ULONGLONG ullSize, ULONGLONG cbCluster) {
    if (cbCluster == 0) cbCluster = 1;
    const ULONGLONG ullClusters = ullSize / cbCluster + (ullSize % cbCluster != 0 ? 1 : 0) + 1;
    return ullClusters > MAXULONGLONG / cbCluster ? MAXULONGLONG : ullClusters * cbCluster;
}

// The free space the extraction counts on. Measured once, then lowered by what each
// entry may take, it stays at or below the drive's real free space as long as
// nothing else fills the drive; a measurement per entry would cost more than small
// entries do. It is measured again whenever it looks too small for the next entry,
// so an entry is refused only on a fresh measurement.
class CFreeSpaceEstimate {
public:
    explicit CFreeSpaceEstimate(ULONGLONG cbCluster) : m_cbCluster(cbCluster) {}
    // FALSE: measure before this entry (never measured, unknown, or too little left).
    bool CoversEntry(ULONGLONG ullSize) const { return m_bKnown && HasRoomFor(m_ullFree, ullSize); }
    void Measured(bool bKnown, ULONGLONG ullFree) {
        m_bKnown = bKnown;
        m_ullFree = bKnown ? ullFree : 0;
    }
    void Took(ULONGLONG ullSize) {
        const ULONGLONG ullTaken = DiskBytesFor(ullSize, m_cbCluster);
        m_ullFree = m_ullFree > ullTaken ? m_ullFree - ullTaken : 0;
    }
    bool IsKnown() const { return m_bKnown; }
    ULONGLONG Free() const { return m_ullFree; }

private:
    ULONGLONG m_cbCluster;
    bool m_bKnown = false;
    ULONGLONG m_ullFree = 0;
};

// Bytes copied per block: large enough to copy at the disk's speed, fixed so that
// memory does not grow with the package.
constexpr DWORD kCopyBlockBytes = 1024 * 1024;

// Free bytes of the drive that holds the folder; false when unknown.
using FreeSpaceQuery = bool (*)(const std::wstring& strFolder, ULONGLONG* pullFree);

} // namespace ostrel

class CUnPack {
public:
    // strPackagePath is the file that carries the archive: the running launcher.
    explicit CUnPack(std::wstring strPackagePath);
    CUnPack(const CUnPack&) = delete;
    CUnPack& operator=(const CUnPack&) = delete;
    ~CUnPack();

    // Opens the package once, for the whole run: others may read it but neither
    // write, rename nor delete it while it is open. Both passes over the archive
    // read through this handle. FALSE when it cannot be opened.
    BOOL OpenPackage();
    HANDLE PackageHandle() const { return m_hPackage.Get(); }
    // Why the package could not be opened; ERROR_SUCCESS once it is open.
    DWORD PackageOpenError() const { return m_dwOpenError; }

    // File offset of the first entry header; 0 when no archive can be found.
    ULONGLONG FindHeader();
    // TRUE when the archive was gone through (single files may have failed);
    // FALSE without archive, without the package file, without a safe working
    // folder, for a damaged package, or when the disk is too full.
    BOOL UnPackFiles();
    // Runs UnPackFiles on a worker thread and waits for it; always 0.
    int RunUnPackThread();
    // TRUE when the package declares offsets or sizes its file cannot hold (cut
    // short, damaged): nothing of it may run.
    BOOL IsPackageDamaged() const { return m_bDamaged; }
    // TRUE when nothing is appended to the launcher: a bare launcher, no package.
    BOOL IsArchiveMissing() const { return m_bNoArchive; }
    // The error of the first entry that could not be written (ERROR_DISK_FULL when
    // the drive had no room for it); ERROR_SUCCESS when every entry was written.
    DWORD WriteError() const { return m_dwWriteError; }
    // The working folder the archive is unpacked into (see CUnPackFolder).
    std::wstring GetUnPackDir() { return m_folder.GetUnPackDir(); }
    BOOL IsUnPackDirReady() const { return m_folder.IsUnPackDirReady(); }
    BOOL CleanUnPackDir() { return m_folder.CleanUnPackDir(); }

    // Tests stand in for the drive's free space; null restores the system's answer.
    static void SetFreeSpaceQuery(ostrel::FreeSpaceQuery pfnQuery);

private:
    static DWORD WINAPI UnPackThreadProc(LPVOID pParam);
    BOOL CheckEntries(ULONGLONG ullFirstEntry);
    void RefuseDamaged(const wchar_t* pszTag, const char* pszReason);

    zivo::CHandle m_hThread;
    zivo::CHandle m_hPackage;
    DWORD m_dwOpenError;
    ULONGLONG m_ullArchiveEnd;  // the trailer's offset: entries end before it
    BOOL m_bDamaged;
    BOOL m_bNoArchive;
    DWORD m_dwWriteError;
    CUnPackFolder m_folder;
    std::wstring m_strPackagePath;
};
