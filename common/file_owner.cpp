/*
 * Classifies a file's owner SID as LocalSystem, the built-in Administrators, the user of this
 * process's token, or another, and decides which of those kinds may be written into. FileOwnerOf
 * goes through the query set by SetFileOwnerQuery, falling back to QueryFileOwnerKind; all buffers
 * are fixed-size on the stack.
 */
#include "file_owner.h"

namespace {

FileOwnerQueryFn g_pfnQuery = nullptr;

bool IsWellKnown(PSID pSid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE] = {};
    DWORD cb = sizeof(buffer);
    return ::CreateWellKnownSid(type, nullptr, buffer, &cb) && ::EqualSid(pSid, buffer);
}

bool IsProcessUser(PSID pSid) {
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) return false;
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD cb = 0;
    // The buffer holds a TOKEN_USER plus the largest SID; if the call fails for any reason the
    // owner counts as not this user.
    const bool same = ::GetTokenInformation(hToken, TokenUser, buffer, sizeof(buffer), &cb) &&
                      ::EqualSid(pSid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    ::CloseHandle(hToken);
    return same;
}

} // namespace

bool OwnerKeepsFile(FileOwnerKind kind) {
    return kind == FileOwnerKind::System || kind == FileOwnerKind::Administrators ||
           kind == FileOwnerKind::ProcessUser;
}

FileOwnerKind QueryFileOwnerKind(HANDLE hFile) {
    // An owner-only descriptor: header and one SID.
    alignas(SECURITY_DESCRIPTOR) BYTE buffer[sizeof(SECURITY_DESCRIPTOR) + SECURITY_MAX_SID_SIZE + 64] = {};
    DWORD cbNeeded = 0;
    PSID pOwner = nullptr;
    BOOL bDefaulted = FALSE;
    // Any failure to read the owner yields Unknown, which OwnerKeepsFile refuses just like Other.
    if (!::GetKernelObjectSecurity(hFile, OWNER_SECURITY_INFORMATION, buffer, sizeof(buffer), &cbNeeded) ||
        !::GetSecurityDescriptorOwner(buffer, &pOwner, &bDefaulted) || pOwner == nullptr || !::IsValidSid(pOwner))
        return FileOwnerKind::Unknown;
    if (IsWellKnown(pOwner, WinLocalSystemSid)) return FileOwnerKind::System;
    if (IsWellKnown(pOwner, WinBuiltinAdministratorsSid)) return FileOwnerKind::Administrators;
    return IsProcessUser(pOwner) ? FileOwnerKind::ProcessUser : FileOwnerKind::Other;
}

void SetFileOwnerQuery(FileOwnerQueryFn pfnQuery) { g_pfnQuery = pfnQuery; }

FileOwnerKind FileOwnerOf(HANDLE hFile) {
    // Read once so the null test and the call use the same pointer.
    const FileOwnerQueryFn pfnQuery = g_pfnQuery;
    return pfnQuery != nullptr ? pfnQuery(hFile) : QueryFileOwnerKind(hFile);
}
