/*
 * Helpers for the hand-over tests that inspect the machine directly. They read a value from the
 * streamer key through the 32-bit registry view, undo DPAPI, undo the AES layer with a given key,
 * and run the dcode tool with its standard output written to a file. StoredValueByHand chains the
 * first three to recover the stored value without going through the product's reading code.
 */
#include "dcode_machine_env.h"

#include <wincrypt.h>

#include "crypto/aes_layer.h"
#include "handles.h"
#include "test_env.h"

namespace dcode_test {

// Queries twice: first for the size and type, then for the data into a buffer of that size. It
// returns false if the key or value is missing, and writes type only when the pointer is non-null.
bool ReadStreamerValue(const std::wstring& name, Bytes& data, DWORD* type) {
    zivo::CRegKey key;
    // KEY_WOW64_32KEY opens the 32-bit registry view whatever this process's bitness.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStreamerKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    DWORD valueType = 0;
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    if (type) *type = valueType;
    return RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
}

bool HasStreamerValue(const std::wstring& name) {
    Bytes data;
    return ReadStreamerValue(name, data);
}

// Empty entropy passes null rather than an empty blob. A failed unprotect gives empty bytes, and
// the system-allocated output is released with LocalFree after copying.
Bytes Unprotect(const Bytes& blob, const Bytes& entropy) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), const_cast<BYTE*>(entropy.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    Bytes plain(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// The angle-bracket results tell a missing value apart from a layer that does not decipher.
std::string StoredValueByHand(const Bytes& layerKey) {
    Bytes blob;
    if (!ReadStreamerValue(L"CloudProxyPassword", blob)) return "<none>";
    const Bytes layer = Unprotect(blob);
    SecretBytes value;
    if (!DecipherAesLayer(layerKey.data(), layer.data(), layer.size(), value)) return "<no layer>";
    return std::string(value.begin(), value.end());
}

int RunDcode(const std::wstring& args, const std::wstring& outPath) {
    // The file handle is made inheritable, and CreateProcessW inherits handles, so the child can
    // write to it as its standard output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    zivo::CHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return -1;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.Get();
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = L"\"" + zivo_test::BuildPath(L"tools/dcode/dcode.exe") + L"\" " + args;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    zivo::CHandle process(pi.hProcess);
    zivo::CHandle thread(pi.hThread);
    DWORD code = static_cast<DWORD>(-1);
    // If the wait fails or passes 60 seconds, the code stays -1, as it does when the file or the
    // process cannot be created.
    if (WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}

} // namespace dcode_test
