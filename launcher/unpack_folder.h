#pragma once
// The working folder: made afresh by the launcher in the system's temporary folder
// under a random name, held while it exists, removed at the end of the run. It
// knows nothing of the archive that is unpacked into it.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "handles.h"

namespace ostrel {

// Fills the buffer with random bytes; false when the system gives none.
using RandomFill = bool (*)(uint8_t* pBytes, size_t cb);

// Where working folders are made. Tests put a folder of their own here (the
// system's temporary folder is shared): the parent itself, or a Windows folder in
// which the launcher chooses between SystemTemp and Temp; and, to make names
// collide, a random source of their own. A null member is the system's.
struct WorkingFolderSurroundings {
    const wchar_t* pszParent = nullptr;
    const wchar_t* pszWindowsFolder = nullptr;
    RandomFill pfnRandom = nullptr;
};
// Copies them; null restores the system's.
void SetWorkingFolderSurroundings(const WorkingFolderSurroundings* pSurroundings);

} // namespace ostrel

class CUnPackFolder {
public:
    CUnPackFolder() = default;
    CUnPackFolder(const CUnPackFolder&) = delete;
    CUnPackFolder& operator=(const CUnPackFolder&) = delete;

    // The working folder, ending in a backslash; created on the first call (when
    // that fails, the last name tried).
    std::wstring GetUnPackDir();
    // TRUE when the first GetUnPackDir call created the folder itself, so that no
    // other process had a hand in what it holds.
    BOOL IsUnPackDirReady() const { return m_bUnPackDirReady; }
    // The folder as the launcher holds it; files are created relative to it.
    HANDLE Handle() const { return m_hUnPackDir.Get(); }
    // Deletes the working folder through the handle held since its creation, never
    // by name; processes that outlived the child may hold a file in it for a moment,
    // so this retries briefly. What still cannot be removed is logged and left.
    // TRUE when it is gone.
    BOOL CleanUnPackDir();

private:
    BOOL MakeUnPackDir();
    BOOL CreateInParent(const std::wstring& strParent, DWORD* pdwFirstError);

    BOOL m_bAsked = FALSE;
    std::wstring m_strUnPackDir;
    // Held from its creation on (one call creates and opens it), without delete
    // sharing: it cannot be renamed and replaced (by a link, say) before deletion.
    zivo::CHandle m_hUnPackDir;
    BOOL m_bUnPackDirReady = FALSE;
};
