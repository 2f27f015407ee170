/*
 * Moves the package's deployment value into the streamer key. UpdateDH opens the envelope from the
 * product info with the built pass phrase and hands the result to SaveDH. SaveDH protects the
 * bytes through ProtectData and stores them as the proxy password. VerifyDCode only reports
 * whether a DCodeHash value is present, and DeleteDCodeHash removes that value.
 */
#include "handover/dcode_hash.h"

#include <wincrypt.h>

#include <cstring>
#include <string>

#include "crypto/build_keys.h"
#include "base/check_log.h"
#include "crypto/crypto_init.h"
#include "crypto/dcode_envelope.h"
#include "handover/protected_value.h"
#include "registry.h"
#include "server_key.h"
#include "crypto/value_tag.h"
#include "text.h"

namespace {

constexpr wchar_t kDCodeHashValue[] = L"DCodeHash";

} // namespace

BOOL VerifyDCode(CProductInfoReg& current) {
    bool overrideMark = false;
    // Strips the tag from the stored text in place. The mark it reports is only logged.
    StripValueTag(current.m_strDCodeHash, overrideMark);

    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.OpenServerKey(FALSE)) {
        WriteCheckLog(L"Verify dcode.. reg does not exist");
        return FALSE;
    }
    // The type, the password flag and the mark are only logged, and the result rests on the hash
    // value alone.
    const DWORD type = reg.GetDWORDValue(kProxyPasswordValue, 0);
    const BOOL hasHash = reg.IsValueExist(kDCodeHashValue) ? TRUE : FALSE;
    const BOOL hasPassword = reg.IsValueExist(kProxyPasswordValue) ? TRUE : FALSE;
    WriteCheckLog(L"Verify dcode.. Type:(%d) DH:(%d) PE:(%d) OV:(%d)", static_cast<int>(type),
                  hasHash, hasPassword, overrideMark ? 1 : 0);
    return hasHash;
}

BOOL UpdateDH(CProductInfoReg& current) {
    const std::wstring& text = current.m_strDCodeHash;
    WriteCheckLog(L"Update DH..(%d)", static_cast<int>(text.size()));
    // An empty value is no failure: nothing is stored and TRUE comes back.
    if (text.empty()) return TRUE;

    InitLibcrypto();
    const SecretBytes passPhrase = BuildPassPhrase();
    SecretBytes value;
    int code = 0;
    // The text reaches the envelope as UTF-8 bytes, and only an opened envelope is stored. Every
    // failure is logged with its stage tag, and TRUE is still returned.
    switch (OpenEnvelope(zivo::BytesFromWide(CP_UTF8, text), passPhrase, value, code)) {
    case EnvelopeStatus::Opened:
        return SaveDH(static_cast<DWORD>(value.size()), value.data());
    case EnvelopeStatus::NoEnvelopeBytes:
        WriteCheckLog(L"Update DH..failed (S1) err(%d) ", static_cast<int>(GetLastError()));
        break;
    case EnvelopeStatus::NoCipher:
    case EnvelopeStatus::KeyFailed:
        WriteCheckLog(L"Update DH..failed (S3) err(%d) ", code);
        break;
    case EnvelopeStatus::NotDeciphered:
        WriteCheckLog(L"Update DH..failed (S2) err(%d) ", static_cast<int>(GetLastError()));
        break;
    }
    return TRUE;
}

BOOL SaveDH(DWORD count, const BYTE* bytes) {
    if (count == 0 || bytes == nullptr) return FALSE;
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.OpenServerKey(TRUE)) {
        WriteCheckLog(L"Save DH failed..D1");
        return FALSE;
    }
    // NewCryptData zero-fills the record, so no entropy is set and ProtectData passes none. The
    // owner frees DPAPI's output on every return.
    CCryptDataOwner record(NewCryptData(), FreeCryptData);
    if (!record) {
        WriteCheckLog(L"Save DH failed..D2");
        return FALSE;
    }
    // The zero byte behind the value is protected with it.
    SecretBytes plain(bytes, bytes + count);
    // A count of 16 becomes 17 plain bytes. The plain buffer lasts until return, so pbPlain stays
    // valid for as long as the record uses it.
    plain.push_back(0);
    record->pbPlain = plain.data();
    record->cbPlain = static_cast<DWORD>(plain.size());
    record->dwFlags = CRYPTPROTECT_LOCAL_MACHINE;
    if (ProtectData(record.Get()) != PROTECT_OK) {
        WriteCheckLog(L"Save DH failed..D3");
        return FALSE;
    }
    if (!reg.SetProxyPassword(record->pbProtected, record->cbProtected)) {
        WriteCheckLog(L"Save DH failed..D4");
        return FALSE;
    }
    WriteCheckLog(L"Save DH success..");
    return TRUE;
}

void DeleteDCodeHash() {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (reg.OpenServerKey(FALSE)) reg.DeleteValue(kDCodeHashValue);
}
