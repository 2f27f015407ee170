#pragma once
// The working folder "unpack" in the temporary folder: made afresh by the launcher,
// held while it exists, removed at the end of the run. It knows nothing of the
// archive that is unpacked into it.
#include <windows.h>
#include <string>

#include "handles.h"

class CUnPackFolder {
public:
    CUnPackFolder() = default;
    CUnPackFolder(const CUnPackFolder&) = delete;
    CUnPackFolder& operator=(const CUnPackFolder&) = delete;

    // The working folder, ending in a backslash; created on the first call.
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
    BOOL ClearLeftOver(const std::wstring& strFolder);
    BOOL CreatePinnedFolder(const std::wstring& strFolder);

    std::wstring m_strUnPackDir;
    // Held from its creation on (one call creates and opens it), without delete
    // sharing: it cannot be renamed and replaced (by a link, say) before deletion.
    zivo::CHandle m_hUnPackDir;
    BOOL m_bUnPackDirReady = FALSE;
};
