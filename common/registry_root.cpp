/*
 * Builds the per-operation root handle and reads the registry's own name of any open key. For
 * HKEY_CURRENT_USER only, CRootHandle creates a CImpersonateUser unless the thread already has a
 * token. It then opens the user's hive with RegOpenCurrentUser and records its name.
 * RegistryKeyName gets that name through NtQueryKey, and registry_path.cpp compares against it.
 */
#include "registry_root.h"

#include <winternl.h>

#include <vector>

#include "impersonate_user.h"

extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE KeyHandle, int KeyInformationClass, PVOID KeyInformation, ULONG Length,
                                     PULONG ResultLength);

namespace {

constexpr int kKeyNameInformation = 3;

// True when the thread already has its own token, such as one from an outer CRootHandle; the token
// is not inspected.
bool ThreadActsAsSomeone() {
    HANDLE hToken = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken)) return false;
    ::CloseHandle(hToken);
    return true;
}

} // namespace

std::wstring RegistryKeyName(HKEY hKey) {
    // KEY_NAME_INFORMATION: the name's length in bytes, then the name.
    std::vector<BYTE> buffer(1024);
    // At most two tries: first with 1024 bytes, then with the size the first call reported, if
    // that is larger and at most 65536 bytes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG cbNeeded = 0;
        const NTSTATUS status =
            ::NtQueryKey(hKey, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &cbNeeded);
        if (status >= 0) {
            ULONG cbName = 0;
            memcpy(&cbName, buffer.data(), sizeof(cbName));
            if (cbName > buffer.size() - sizeof(ULONG)) return {};
            // The length is in bytes, so it is halved to count wchar_t; the name carries no
            // terminator.
            return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof(ULONG)), cbName / 2);
        }
        if (cbNeeded <= buffer.size() || cbNeeded > 65536) return {};
        buffer.resize(cbNeeded);
    }
    return {};
}

CRootHandle::CRootHandle(HKEY hRoot) : m_hKey(hRoot), m_bOwned(false), m_bUserHive(false) {
    if (hRoot != HKEY_CURRENT_USER) return;
    m_bUserHive = true;
    if (!ThreadActsAsSomeone()) m_user = std::make_unique<CImpersonateUser>();
    HKEY hUser = nullptr;
    // If the hive cannot be opened, the predefined HKEY_CURRENT_USER stays unowned, and its name
    // is read instead.
    if (::RegOpenCurrentUser(KEY_ALL_ACCESS, &hUser) == ERROR_SUCCESS && hUser != nullptr) {
        m_hKey = hUser;
        m_bOwned = true;
    }
    m_strName = RegistryKeyName(m_hKey);
}

CRootHandle::~CRootHandle() {
    if (m_bOwned) ::RegCloseKey(m_hKey);
    // The user's token goes last: the keys were the user's to the end.
    m_user.reset();
}
