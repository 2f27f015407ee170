/*
 * Opens, creates and removes a program's own files in a folder that others may write to, working
 * only through NT handles relative to a held folder handle. OpenOwnFolder opens the folder and
 * checks it. OpenOwnFileIn and CreateNewOwnFileIn open a name in that folder with any link kept as
 * itself. Inspect then compares the handle's final path with the folder's, and JudgeFoundName
 * decides from the attributes, the link count and the owner whether the entry is used, removed and
 * recreated, or left alone. A removal reopens the entry and confirms it is still the one inspected
 * before marking it deleted. Each failure leaves a Win32 last error that survives the closing of
 * handles.
 */
#include "own_file.h"

#include <winternl.h>

#include <cwchar>

namespace zivo {
namespace {

// What an inspection needs: attributes, identity, final path, owner.
constexpr ACCESS_MASK kInspectAccess = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// Full sharing means an inspection or removal never fails because someone already has the file
// open.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only a name directly in the folder: no separator, no "." or "..". Otherwise the
// last error is ERROR_INVALID_NAME.
bool IsPlainName(const wchar_t* pszName, size_t* pcch) {
    // Counting stops one past the limit, so an overlong name is caught without reading all of it.
    const size_t cch = wcsnlen(pszName, kOwnPathChars + 1);
    *pcch = cch;
    // A colon is refused as well as both slashes. Example: "a.log" passes, while "..\a.log" and
    // "c:x" fail.
    const bool bPlain = cch > 0 && cch <= kOwnPathChars && wcscmp(pszName, L".") != 0 &&
                        wcscmp(pszName, L"..") != 0 && wcspbrk(pszName, L"\\/:") == nullptr;
    if (!bPlain) ::SetLastError(ERROR_INVALID_NAME);
    return bPlain;
}

// NtCreateFile of pszName relative to hRoot (or an NT path when hRoot is null),
// always as itself: a link at the name is opened as the link.
HANDLE OpenRelative(HANDLE hRoot, const wchar_t* pszName, size_t cch, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options) {
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t*>(pszName);
    name.Length = static_cast<USHORT>(cch * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    // With a root handle, the name is looked up only inside that folder. OBJ_CASE_INSENSITIVE
    // matches names the way Win32 does.
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, hRoot, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE h = nullptr;
    // SYNCHRONIZE together with FILE_SYNCHRONOUS_IO_NONALERT lets the handle be used with ordinary
    // synchronous calls such as SetEndOfFile. FILE_OPEN_REPARSE_POINT stops at a reparse point
    // instead of following it.
    const NTSTATUS status =
        ::NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                       options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    // A negative NTSTATUS is an error. It is turned into a Win32 code so callers can read
    // GetLastError.
    if (status < 0) {
        ::SetLastError(::RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Whether hFile is the entry pszName of hFolder itself, not something the name
// led to elsewhere.
bool IsAtItsPlace(HANDLE hFolder, const wchar_t* pszName, HANDLE hFile) {
    // Two spare slots hold a separator and the terminator after the folder's final path.
    wchar_t expected[kOwnPathChars + 2] = {};
    if (!FinalPathOf(hFolder, expected, kOwnPathChars)) return false;
    const size_t cchFolder = wcslen(expected);
    const size_t cchName = wcslen(pszName);
    // Example: a 630-character folder and a 12-character name need 643 characters, more than 640,
    // so the check returns false.
    if (cchFolder + 1 + cchName > kOwnPathChars) return false;
    // A root folder's final path already ends in a backslash; other folders get one added here.
    if (cchFolder == 0 || expected[cchFolder - 1] != L'\\') expected[cchFolder] = L'\\';
    wcscat(expected, pszName);
    wchar_t actual[kOwnPathChars + 2] = {};
    // The file's final path must equal folder plus name. A link resolved while opening gives some
    // other path, so the result is false.
    return FinalPathOf(hFile, actual, kOwnPathChars + 1) && SamePlace(expected, actual);
}

// Closes a handle that is not what was asked for: ERROR_BAD_PATHNAME.
HANDLE Refused(HANDLE h) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_BAD_PATHNAME);
    return INVALID_HANDLE_VALUE;
}

// The verdict starts as Avoid, so an entry whose information cannot be read is neither used nor
// deleted.
struct Inspection {
    FoundName verdict = FoundName::Avoid;
    BY_HANDLE_FILE_INFORMATION info = {};
};

Inspection Inspect(HANDLE hFolder, const wchar_t* pszName, HANDLE hFile) {
    Inspection result;
    if (!::GetFileInformationByHandle(hFile, &result.info)) return result;
    const bool bAtPlace = IsAtItsPlace(hFolder, pszName, hFile);
    // The owner is read only for an entry at its place. Elsewhere Unknown is passed, and
    // JudgeFoundName returns Avoid for that entry anyway.
    result.verdict = JudgeFoundName(result.info.dwFileAttributes, result.info.nNumberOfLinks,
                                    bAtPlace ? FileOwnerOf(hFile) : FileOwnerKind::Unknown, bAtPlace);
    return result;
}

// The volume serial number and the file index identify the file itself, whichever name leads to
// it.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool MarkDeleted(HANDLE h) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    // This only marks the file for deletion. It disappears when the last handle closes, so the
    // name stays taken until then.
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// Removes the entry at the name through a handle on the entry itself, only when it
// is at its place and (when pSeen is given) still the entry inspected before.
bool RemoveEntry(HANDLE hFolder, const wchar_t* pszName, size_t cch, const BY_HANDLE_FILE_INFORMATION* pSeen) {
    // Because OpenRelative opens links as themselves, a link is deleted and not its target.
    // Without FILE_NON_DIRECTORY_FILE, an empty folder at the name can be removed too.
    const HANDLE h = OpenRelative(hFolder, pszName, cch, DELETE | kInspectAccess, kShareAll, FILE_OPEN, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool bRemoved = false;
    // pSeen catches a swap between the inspection and this open, since a different entry at the
    // name has a different volume and index.
    if (!::GetFileInformationByHandle(h, &info) || !IsAtItsPlace(hFolder, pszName, h) ||
        (pSeen != nullptr && !SameFile(info, *pSeen)))
        ::SetLastError(ERROR_BAD_PATHNAME);
    else
        bRemoved = MarkDeleted(h);
    // CloseHandle may overwrite the last error, so the code from the check or from MarkDeleted is
    // kept across it.
    const DWORD dwError = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(dwError);
    return bRemoved;
}

// The path without "\\?\" ("\\?\UNC\" standing for "\\") and one trailing backslash.
struct PlaceText {
    // Points into the caller's string, past any prefix that was stripped.
    const wchar_t* psz;
    // The length left after the prefix and one trailing backslash are removed.
    size_t cch;
    // Set for a network path, so that a drive path never matches a network path.
    bool bUnc;
};

PlaceText PlaceOf(const wchar_t* psz) {
    PlaceText place = {psz, wcslen(psz), false};
    if (wcsncmp(place.psz, L"\\\\?\\", 4) == 0) {
        place.psz += 4;
        place.cch -= 4;
        if (_wcsnicmp(place.psz, L"UNC\\", 4) == 0) {
            place.psz += 4;
            place.cch -= 4;
            place.bUnc = true;
        }
    } else if (wcsncmp(place.psz, L"\\\\", 2) == 0) {
        place.psz += 2;
        place.cch -= 2;
        place.bUnc = true;
    }
    if (place.cch > 0 && place.psz[place.cch - 1] == L'\\') --place.cch;
    return place;
}

} // namespace

FoundName JudgeFoundName(DWORD dwAttributes, DWORD dwLinks, FileOwnerKind owner, bool bAtItsPlace) {
    // An entry that lies elsewhere was reached through a link the system resolved, and deleting it
    // would reach the file behind that link. It is therefore avoided before anything else is
    // checked.
    if (!bAtItsPlace) return FoundName::Avoid;
    const DWORD dwNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    // Example: a plain file with two hard links has dwLinks 2 and gives Replace. The same file
    // with one link and an accepted owner gives Own.
    if ((dwAttributes & dwNotPlain) != 0 || dwLinks != 1 || !OwnerKeepsFile(owner)) return FoundName::Replace;
    return FoundName::Own;
}

bool SamePlace(const wchar_t* pszA, const wchar_t* pszB) {
    const PlaceText a = PlaceOf(pszA), b = PlaceOf(pszB);
    // Paths of different lengths fail before any comparison, and an empty path never matches
    // anything.
    if (a.bUnc != b.bUnc || a.cch == 0 || a.cch != b.cch) return false;
    return ::CompareStringOrdinal(a.psz, static_cast<int>(a.cch), b.psz, static_cast<int>(b.cch), TRUE) == CSTR_EQUAL;
}

bool FinalPathOf(HANDLE h, wchar_t* pszOut, size_t cchOut) {
    const DWORD cch = ::GetFinalPathNameByHandleW(h, pszOut, static_cast<DWORD>(cchOut), FILE_NAME_NORMALIZED);
    // When the buffer is too small, GetFinalPathNameByHandleW returns the size it needs,
    // terminator included. Only a count below cchOut means the path was copied whole.
    return cch > 0 && cch < cchOut;
}

HANDLE OpenOwnFolder(const wchar_t* pszFolder) {
    const size_t cchFolder = wcsnlen(pszFolder, kOwnPathChars + 1);
    if (cchFolder < 3 || cchFolder > kOwnPathChars || pszFolder[1] != L':') {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return INVALID_HANDLE_VALUE;
    }
    wchar_t ntPath[kOwnPathChars + 8] = L"\\??\\";
    wcscat(ntPath, pszFolder);
    const HANDLE h = OpenRelative(nullptr, ntPath, wcslen(ntPath), FILE_TRAVERSE | FILE_LIST_DIRECTORY | kInspectAccess,
                                  kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return h;
    // The long form of the name asked for, against what the handle finally is.
    wchar_t full[kOwnPathChars + 2] = {}, asked[kOwnPathChars + 2] = {}, final[kOwnPathChars + 2] = {};
    // GetFullPathNameW resolves . and .. and turns slashes into backslashes. GetLongPathNameW
    // expands 8.3 short names, which a final path never contains.
    const DWORD cchFull = ::GetFullPathNameW(pszFolder, kOwnPathChars + 1, full, nullptr);
    const DWORD cchLong = cchFull > 0 && cchFull <= kOwnPathChars ? ::GetLongPathNameW(full, asked, kOwnPathChars + 1) : 0;
    // When the long form cannot be had, the full path is compared as it is. If a short name
    // remains in it, the comparison fails and the folder is refused.
    if (cchLong == 0 || cchLong > kOwnPathChars) wcscpy(asked, full);
    BY_HANDLE_FILE_INFORMATION info = {};
    // The folder must not be a reparse point itself. Its final path, which follows every link
    // along the way, must equal the path asked for.
    if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        asked[0] == L'\0' || !FinalPathOf(h, final, kOwnPathChars + 1) || !SamePlace(asked, final)) {
        return Refused(h);
    }
    return h;
}

HANDLE CreateNewOwnFileIn(HANDLE hFolder, const wchar_t* pszName, const OwnFileAccess& access) {
    size_t cch = 0;
    if (!IsPlainName(pszName, &cch)) return INVALID_HANDLE_VALUE;
    // FILE_CREATE fails on anything at the name, a dangling link included.
    const HANDLE h = OpenRelative(hFolder, pszName, cch, access.dwAccess | kInspectAccess,
                                  access.dwShare & ~FILE_SHARE_DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info = {};
    // The owner is taken to be the process user instead of being read, because this process has
    // just created the file. The place and link checks still catch a name reached elsewhere.
    if (!::GetFileInformationByHandle(h, &info) ||
        JudgeFoundName(info.dwFileAttributes, info.nNumberOfLinks, FileOwnerKind::ProcessUser,
                       IsAtItsPlace(hFolder, pszName, h)) != FoundName::Own) {
        return Refused(h);
    }
    return h;
}

HANDLE OpenOwnFileIn(HANDLE hFolder, const wchar_t* pszName, const OwnFileAccess& access) {
    size_t cch = 0;
    if (!IsPlainName(pszName, &cch)) return INVALID_HANDLE_VALUE;
    // Two rounds: another process of this program may create the name in between.
    for (int round = 0; round < 2; ++round) {
        Inspection seen;
        bool bFound = false;
        // The caller's delete sharing is removed, so nobody can rename or delete the name while
        // the handle is held.
        HANDLE h = OpenRelative(hFolder, pszName, cch, access.dwAccess | kInspectAccess,
                                access.dwShare & ~FILE_SHARE_DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        if (h != INVALID_HANDLE_VALUE) {
            bFound = true;
            seen = Inspect(hFolder, pszName, h);
            if (seen.verdict == FoundName::Own) {
                // Truncation happens only after the verdict, so a file that is not Own is never
                // emptied.
                if (!access.bTruncate || ::SetEndOfFile(h)) return h;
                const DWORD dwError = ::GetLastError();
                ::CloseHandle(h);
                ::SetLastError(dwError);
                return INVALID_HANDLE_VALUE;
            }
            ::CloseHandle(h);
        } else if (const DWORD dwError = ::GetLastError(); dwError != ERROR_FILE_NOT_FOUND) {
            // Held by someone, or no file (a folder): looked at without disturbing
            // anyone, for whether it may be removed.
            h = OpenRelative(hFolder, pszName, cch, kInspectAccess, kShareAll, FILE_OPEN, 0);
            // If even the inspect-only open fails, the error from the first open is reported,
            // since it concerns the access actually asked for.
            if (h == INVALID_HANDLE_VALUE) {
                ::SetLastError(dwError);
                return INVALID_HANDLE_VALUE;
            }
            bFound = true;
            seen = Inspect(hFolder, pszName, h);
            ::CloseHandle(h);
            // An Own file held in a conflicting way is not removed; the sharing or access error
            // from the first open is returned.
            if (seen.verdict == FoundName::Own) {
                ::SetLastError(dwError);
                return INVALID_HANDLE_VALUE;
            }
        }
        if (bFound) {
            if (seen.verdict == FoundName::Avoid) {
                ::SetLastError(ERROR_BAD_PATHNAME);
                return INVALID_HANDLE_VALUE;
            }
            // seen.info lets RemoveEntry confirm that the entry it removes is the one judged. On
            // failure, RemoveEntry's last error is kept.
            if (!RemoveEntry(hFolder, pszName, cch, &seen.info)) return INVALID_HANDLE_VALUE;
        }
        // After removal the name should be free. If another process created it in the meantime,
        // FILE_CREATE gives ERROR_FILE_EXISTS and the next round inspects that file.
        h = CreateNewOwnFileIn(hFolder, pszName, access);
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    // Both rounds lost the race, so the last error remains ERROR_FILE_EXISTS.
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenOwnFileAt(const wchar_t* pszPath, const OwnFileAccess& access) {
    wchar_t folder[kOwnPathChars + 2] = {};
    const size_t cch = wcsnlen(pszPath, kOwnPathChars + 1);
    const wchar_t* pszSlash = wcsrchr(pszPath, L'\\');
    if (cch > kOwnPathChars || pszSlash == nullptr) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return INVALID_HANDLE_VALUE;
    }
    // folder starts zeroed and its copy is at most kOwnPathChars long, so it stays terminated even
    // though wcsncpy adds no NUL here.
    wcsncpy(folder, pszPath, static_cast<size_t>(pszSlash - pszPath) + 1);
    const HANDLE hFolder = OpenOwnFolder(folder);
    if (hFolder == INVALID_HANDLE_VALUE) return hFolder;
    const HANDLE h = OpenOwnFileIn(hFolder, pszSlash + 1, access);
    // The last error from the file open is kept across the closing of the folder handle.
    const DWORD dwError = ::GetLastError();
    ::CloseHandle(hFolder);
    ::SetLastError(dwError);
    return h;
}

bool DeleteOwnFileIf(HANDLE hFolder, const wchar_t* pszName, SizeRuleFn pfnDelete) {
    size_t cch = 0;
    if (!IsPlainName(pszName, &cch)) return false;
    // Inspection-only access with full sharing lets a file that its writer holds open still be
    // judged.
    const HANDLE h = OpenRelative(hFolder, pszName, cch, kInspectAccess, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return false;
    const Inspection seen = Inspect(hFolder, pszName, h);
    ::CloseHandle(h);
    const ULONGLONG size = (static_cast<ULONGLONG>(seen.info.nFileSizeHigh) << 32) | seen.info.nFileSizeLow;
    // Only an Own file is passed to the size rule; an entry judged Replace or Avoid is never
    // deleted here.
    if (seen.verdict != FoundName::Own || !pfnDelete(size)) return false;
    // RemoveEntry checks again that the name holds the same file whose size was judged.
    return RemoveEntry(hFolder, pszName, cch, &seen.info);
}

} // namespace zivo
