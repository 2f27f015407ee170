/*
 * Test code reads and changes the registry here directly, never through the code under test.
 * CRegSandbox deletes each listed key tree in three places: the 32-bit and 64-bit machine views
 * and the current user's hive. It does this in both its constructor and its destructor. Each Raw
 * helper opens or creates its key into a zivo::CRegKey and makes a single API call. Deletes of
 * keys or values that do not exist end quietly.
 */
#include "reg_sandbox.h"

#include <winternl.h>

#include "handles.h"

// Declared here because it comes from ntdll. It deletes the key an open handle refers to, which
// RawDeleteLink needs for a link key.
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE KeyHandle);

// Clears on construction as well, so keys left by an earlier test or an aborted run cannot affect
// this one.
CRegSandbox::CRegSandbox(std::vector<std::wstring> keyPaths) : m_keyPaths(std::move(keyPaths)) {
    Clear();
}

CRegSandbox::~CRegSandbox() { Clear(); }

// The order does not matter: each RawDeleteTree returns at once when its key is absent.
void CRegSandbox::Clear() const {
    for (const auto& path : m_keyPaths) {
        RawDeleteTree(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY);
        RawDeleteTree(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY);
        RawDeleteTree(HKEY_CURRENT_USER, path, KEY_WOW64_64KEY);
    }
}

bool RawKeyExists(HKEY root, const std::wstring& path, REGSAM view) {
    zivo::CRegKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) ==
           ERROR_SUCCESS;
}

bool RawSetValue(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                 DWORD type, const void* data, DWORD size) {
    zivo::CRegKey key;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                          key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                            size) == ERROR_SUCCESS;
}

// Only one wchar_t less than the buffer is offered, so the zeroed last element always ends the
// string, even when the stored data lacks a NUL. Data of more than 1023 characters fails with
// ERROR_MORE_DATA, and the value's type is not checked.
bool RawGetString(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                  std::wstring& value) {
    zivo::CRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    value = buffer;
    return true;
}

// A missing key counts as success, just like a missing value, because either way the value is not
// there.
bool RawDeleteValue(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name) {
    zivo::CRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | view, key.Receive()) != ERROR_SUCCESS) return true;
    const LSTATUS status = ::RegDeleteValueW(key.Get(), name.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// A null subkey makes RegDeleteTreeW empty the key without deleting the key itself. The inner
// scope ends the key object first, then RegDeleteKeyExW removes the empty key by name in the same
// view.
void RawDeleteTree(HKEY root, const std::wstring& path, REGSAM view) {
    {
        zivo::CRegKey key;
        if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.Receive()) !=
            ERROR_SUCCESS)
            return;
        ::RegDeleteTreeW(key.Get(), nullptr);
    }
    ::RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// Reads at most 4 bytes, so a larger value fails with ERROR_MORE_DATA; the call succeeds only for
// REG_DWORD data.
bool RawGetDword(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                 DWORD& value) {
    zivo::CRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(value);
    return ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// REG_OPTION_CREATE_LINK makes the key itself a link. Its target is then stored in the
// SymbolicLinkValue value as REG_LINK.
bool RawMakeLink(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& target) {
    zivo::CRegKey key;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                          KEY_ALL_ACCESS | KEY_CREATE_LINK | view, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    // The link's target goes without a terminating NUL.
    return ::RegSetValueExW(key.Get(), L"SymbolicLinkValue", 0, REG_LINK,
                            reinterpret_cast<const BYTE*>(target.data()),
                            static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// REG_OPTION_OPEN_LINK opens the link key itself instead of following it, so NtDeleteKey removes
// the link and leaves its target alone. A link that cannot be opened is left as it is.
void RawDeleteLink(HKEY root, const std::wstring& path, REGSAM view) {
    zivo::CRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_READ | view, key.Receive()) ==
        ERROR_SUCCESS)
        ::NtDeleteKey(key.Get());
}
