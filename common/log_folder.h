#pragma once
// Where both programs keep their logs and working files: the temporary folder,
// held as a handle, with the files made relative to it. A temporary folder that is
// a link, or not the folder its name says (a link on the way to it), is not used;
// the Windows folder's "Temp" stands in, as it does when there is no temporary
// folder at all. A name that cannot be had as the program's own gives way to a
// fresh name beside it, which the program then reports.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "handles.h"
#include "own_file.h"

namespace zivo {

struct SLogFolder {
    CHandle handle;        // the folder, as OpenOwnFolder opens it
    std::wstring path;     // its path, ending in a backslash; empty when none could be had
    std::wstring refused;  // the temporary folder, when it was refused
};

// The rule over the two candidates (each ending in a backslash, or empty).
SLogFolder OpenLogFolderFrom(const std::wstring& strTemp, const std::wstring& strWindowsTemp);

// The Windows folder's "Temp", ending in a backslash (empty when unknown).
std::wstring WindowsTempFolder();

// A process's log folder: the rule over the system's temporary folder and
// WindowsTempFolder, held from the first use and chosen afresh only when the
// temporary folder changes (tests change it between cases).
class CLogFolderChoice {
public:
    // *pbChanged (when given) tells whether it was chosen afresh by this call.
    const SLogFolder& Current(bool* pbChanged = nullptr);
    void Forget();

private:
    bool m_bChosen = false;
    std::wstring m_strTemp;  // the temporary folder it was chosen for
    SLogFolder m_folder;
};

// Fills the buffer with random bytes; false when none could be had.
using RandomFill = bool (*)(uint8_t* pBytes, size_t cb);

// The system's cryptographic random source (advapi32's RtlGenRandom; advapi32 is a
// known DLL, mapped from System32 whatever lies beside the program).
bool SystemRandomBytes(uint8_t* pBytes, size_t cb);

// Random bytes in a sibling name: 64 bits, so that no user can foresee the names a
// run will try (process ids and the clock are visible to everyone) and make them
// first; and tries enough that a chance collision with a user's file never costs
// the file.
inline constexpr size_t kSiblingRandomBytes = 8;
inline constexpr int kSiblingTries = 16;

// The name a run uses when strName cannot be had as its own: the process id and the
// random bytes as lowercase hex put before the last extension ("unpack.log" ->
// "unpack.4711-0123456789abcdef.log", "unpack.log.txt" ->
// "unpack.log.4711-0123456789abcdef.txt"). A full path keeps its folder.
std::wstring SiblingName(const std::wstring& strName, DWORD dwProcessId,
                         const uint8_t (&random)[kSiblingRandomBytes]);

// SiblingName with bytes drawn from pfnRandom (null: the system's); empty, with the
// last error ERROR_GEN_FAILURE, when it gives none: a name anyone could foresee is
// no name for it.
std::wstring DrawSiblingName(const std::wstring& strName, DWORD dwProcessId, RandomFill pfnRandom);

// The source CreateSiblingOf draws from (null: the system's again); for tests.
void SetSiblingRandomSource(RandomFill pfnRandom);

// A fresh sibling of strName (a name drawn with this process's id), created new;
// *pstrUsed is its name (empty: none could be made, the last error says why:
// ERROR_GEN_FAILURE when no random bytes could be had, else the last try's error,
// ERROR_ALREADY_EXISTS when its name was taken).
CHandle CreateSiblingOf(HANDLE hFolder, const std::wstring& strName, const OwnFileAccess& access,
                        std::wstring* pstrUsed);

// OpenOwnFileIn of strName, else of a fresh sibling name (created new, so no file a
// user holds or made there); *pstrUsed is the name that was had (empty: none).
CHandle OpenOwnFileOrSibling(HANDLE hFolder, const std::wstring& strName, const OwnFileAccess& access,
                             std::wstring* pstrUsed);

} // namespace zivo
