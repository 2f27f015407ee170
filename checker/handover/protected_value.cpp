/*
 * Makes and frees the record that TAutoFreeObj owns, and protects its plain bytes in two layers.
 * ProtectData first enciphers them under the layer key into a stack block. It then passes that
 * block to CryptProtectData and keeps DPAPI's output in the record.
 */
#include "handover/protected_value.h"

#include <wincrypt.h>

#include <algorithm>
#include <new>

#include "crypto/aes128_ecb.h"
#include "crypto/build_keys.h"
#include "system_library.h"

CryptData* NewCryptData() {
    return new (std::nothrow) CryptData{};
}

int FreeCryptData(CryptData* pData) {
    if (pData == nullptr) return 0;
    // Only DPAPI's output is released here; the plain and entropy bytes stay the caller's.
    if (pData->pbProtected != nullptr) LocalFree(pData->pbProtected);
    delete pData;
    return 0;
}

bool ApplyAesLayer(const CryptData& data, BYTE* out, DWORD& outCount) {
    outCount = 0;
    TSecretBlock<kAes128KeyBytes> key;
    if (!BuildLayerKey(key.bytes)) return false;
    size_t count = 0;
    if (!EncipherAesLayer(key.bytes, data.pbPlain, data.cbPlain, out, count)) return false;
    outCount = static_cast<DWORD>(count);
    return true;
}

ProtectResult ProtectData(CryptData* pData) {
    if (pData == nullptr) return PROTECT_FAILED;
    // Reset first, so every failure leaves pbProtected null.
    pData->pbProtected = nullptr;
    pData->cbProtected = 0;
    TSecretBlock<kAesLayerBytes> layer;
    DWORD layerCount = 0;
    if (!ApplyAesLayer(*pData, layer.bytes, layerCount)) return PROTECT_FAILED;

    DATA_BLOB input{layerCount, layer.bytes};
    DATA_BLOB entropy{};
    DATA_BLOB* pEntropy = nullptr;
    if (pData->pbEntropy != nullptr) {
        if (pData->cbEntropy > 3)
            std::rotate(pData->pbEntropy, pData->pbEntropy + 3, pData->pbEntropy + pData->cbEntropy);
        entropy = DATA_BLOB{pData->cbEntropy, pData->pbEntropy};
        pEntropy = &entropy;
    }
    // crypt32.dll is no known library: loaded from System32, never from beside the program.
    const TSystemFunction<decltype(&CryptProtectData)> protect(L"crypt32.dll", "CryptProtectData");
    DATA_BLOB output{};
    if (!protect || !protect.Get()(&input, nullptr, pEntropy, nullptr, nullptr, pData->dwFlags, &output))
        return PROTECT_FAILED;
    pData->pbProtected = output.pbData;
    pData->cbProtected = output.cbData;
    return PROTECT_OK;
}
