#pragma once
// Reads the archive appended to the launcher and copies its files into the working
// folder "unpack" in the temporary folder.
#include <windows.h>
#include <string>

#include "handles.h"

namespace ostrel {

// Free bytes on the drive against an entry's size; equal is enough.
inline bool HasRoomFor(ULONGLONG ullFreeBytes, ULONGLONG ullSize) { return ullFreeBytes >= ullSize; }

// Bytes copied per block: large enough to copy at the disk's speed, fixed so that
// memory does not grow with the package.
constexpr DWORD kCopyBlockBytes = 1024 * 1024;

} // namespace ostrel

class CUnPack {
public:
    // strPackagePath is the file that carries the archive: the running launcher.
    explicit CUnPack(std::wstring strPackagePath);
    CUnPack(const CUnPack&) = delete;
    CUnPack& operator=(const CUnPack&) = delete;

    // File offset of the first entry header; 0 when no archive can be found.
    ULONGLONG FindHeader();
    // TRUE when the archive was gone through (single files may have failed);
    // FALSE without archive, without the package file, without a safe working
    // folder, or when the disk is too full.
    BOOL UnPackFiles();
    // Runs UnPackFiles on a worker thread and waits for it; always 0.
    int RunUnPackThread();
    // The working folder, ending in a backslash; created on the first call.
    std::wstring GetUnPackDir();
    // TRUE when the first GetUnPackDir call created the folder itself, so that no
    // other process had a hand in what it holds.
    BOOL IsUnPackDirReady() const { return m_bUnPackDirReady; }
    void CleanUnPackDir();

private:
    static DWORD WINAPI UnPackThreadProc(LPVOID pParam);
    BOOL MakeUnPackDir();

    zivo::CHandle m_hThread;
    std::wstring m_strUnPackDir;
    BOOL m_bUnPackDirReady;
    std::wstring m_strPackagePath;
};
