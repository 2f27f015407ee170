#pragma once
// Values stored for the installed streamer in protected form: the AES layer under
// the layer key, then DPAPI at the caller's scope. Only protection happens here;
// the reader undoes DPAPI and then the layer.
#include <windows.h>

#include "crypto/aes_layer.h"
#include "handover/auto_free_obj.h"

struct CryptData {
    BYTE* pbPlain;      // the caller's
    BYTE* pbEntropy;    // the caller's; optional
    BYTE* pbProtected;  // from DPAPI, released with LocalFree by FreeCryptData
    DWORD cbPlain;
    DWORD cbEntropy;
    DWORD cbProtected;
    DWORD dwFlags;      // DPAPI flags, e.g. CRYPTPROTECT_LOCAL_MACHINE
};

// A zero-filled record, or null when there is no memory.
CryptData* NewCryptData();
// Releases the protected bytes and the record; answers 0.
int FreeCryptData(CryptData* pData);

using CCryptDataOwner = TAutoFreeObj<CryptData>;

// Enciphers the plain bytes under the layer key into out (kAesLayerBytes); false
// when they do not fit the layer or there is no key.
bool ApplyAesLayer(const CryptData& data, BYTE* out, DWORD& outCount);

// What ProtectData reports; fixed values.
enum ProtectResult {
    PROTECT_OK = 0,       // pbProtected and cbProtected set
    PROTECT_FAILED = -1,  // pbProtected null
};
// Fails when the plain bytes do not fit the layer or DPAPI fails. Entropy longer
// than three bytes is first rotated left by three in place; shorter entropy is
// passed as it is.
ProtectResult ProtectData(CryptData* pData);
