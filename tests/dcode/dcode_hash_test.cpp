// The hand-over under Wine: the streamer key, the check log, DPAPI and dcode
// read-protected, with envelopes made by the openssl command.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "crypto/build_keys.h"
#include "checker_registry.h"
#include "checker_test_env.h"
#include "handover/dcode_hash.h"
#include "dcode_machine_env.h"
#include "openssl_vectors.h"
#include "handover/protected_value.h"
#include "reg_sandbox.h"
#include "test_env.h"

using namespace dcode_test;
using checker_test::kServerKey;

namespace {

// Made by openssl under the phrase "another-phrase" with a fixed salt; its padding
// check fails under the build's pass phrase.
const wchar_t kOtherPhraseEnvelope[] = L"@SO:U2FsdGVkX18BAgMEBQYHCB79GAelaRAhoAhBICXGYSp02vGmpWg9m0aH8AA7LA/P";

// Widens byte by byte, which only suits ASCII text such as Base64.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Each test gets the openssl vectors, a private temp folder whose log the checks read, and a
// registry sandbox over the streamer key.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadOpensslVectors(v, error)) << error;
    }

    // What the setup runner does after msiexec.
    void RunHandOver(const std::wstring& text) {
        // VerifyDCode runs first, and UpdateDH runs only if it succeeds. DeleteDCodeHash runs
        // either way, so the marker is gone after every hand-over.
        CProductInfoReg current(L"");
        current.m_strDCodeHash = text;
        if (VerifyDCode(current)) UpdateDH(current);
        DeleteDCodeHash();
    }
    // VerifyDCode reports this marker as DH:(1) in its log line.
    void WriteMarker() { checker_test::SetString(kServerKey, L"DCodeHash", L"1"); }
    // The stored value with DPAPI and the layer undone by hand.
    std::string StoredValue() { return StoredValueByHand(v.layerKey); }
    // Returns the log lines written so far; tests read the last one to see the latest outcome.
    std::vector<std::wstring> Log() { return temp.LogMessages(); }

    OpensslVectors v;
    checker_test::CPrivateTemp temp;
    CRegSandbox sandbox{{kServerKey}};
};

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

// The pass phrase and layer key built into the product must equal those used to make the openssl
// vectors.
TEST_F(HandOverTest, BuildKeysMatchOpenssl) {
    const SecretBytes phrase = BuildPassPhrase();
    EXPECT_EQ(ToHex(phrase.data(), phrase.size()), ToHex(v.phrase.data(), v.phrase.size()));
    unsigned char key[16];
    ASSERT_TRUE(BuildLayerKey(key));
    EXPECT_EQ(ToHex(key, 16), ToHex(v.layerKey.data(), v.layerKey.size()));
}

// The log line reports Type, DH, PE and OV. With the marker present, only OV changes with the tag,
// and it is 1 only for "@SO:". A "@SOX" text keeps its four characters.
TEST_F(HandOverTest, VerifyDCodeStripsTagsAndReports) {
    struct Case {
        std::wstring text;  // DCodeHash of setup.ini
        std::wstring rest;  // what VerifyDCode leaves of it
        std::wstring line;  // the last log line
    } cases[] = {
        {.text = L"@SO:abc", .rest = L"abc", .line = L"Verify dcode.. Type:(0) DH:(1) PE:(0) OV:(1)"},
        {.text = L"@SX:abc", .rest = L"abc", .line = L"Verify dcode.. Type:(0) DH:(1) PE:(0) OV:(0)"},
        {.text = L"@SOXabc", .rest = L"@SOXabc", .line = L"Verify dcode.. Type:(0) DH:(1) PE:(0) OV:(0)"},
    };
    WriteMarker();
    for (const Case& c : cases) {
        CProductInfoReg current(L"");
        current.m_strDCodeHash = c.text;
        EXPECT_TRUE(VerifyDCode(current));
        EXPECT_EQ(current.m_strDCodeHash, c.rest);
        EXPECT_EQ(Log().back(), c.line);
    }
    // A DWORD 7 under CloudProxyPassword shows as Type:(7) and PE:(1). A DCodeHash that is present
    // but empty still counts as DH:(1).
    checker_test::SetDword(kServerKey, L"CloudProxyPassword", 7);
    checker_test::SetString(kServerKey, L"DCodeHash", L"");
    CProductInfoReg current(L"");
    EXPECT_TRUE(VerifyDCode(current));
    EXPECT_EQ(Log().back(), L"Verify dcode.. Type:(7) DH:(1) PE:(1) OV:(0)");

    // A missing key makes VerifyDCode fail with its own message. An empty key also fails, and its
    // log line shows all zeros.
    sandbox.Clear();
    EXPECT_FALSE(VerifyDCode(current));
    EXPECT_EQ(Log().back(), L"Verify dcode.. reg does not exist");
    checker_test::CreateKey(kServerKey);
    EXPECT_FALSE(VerifyDCode(current));
    EXPECT_EQ(Log().back(), L"Verify dcode.. Type:(0) DH:(0) PE:(0) OV:(0)");
}

// Each envelope replaces the stored value with a REG_BINARY blob and removes the marker. The dcode
// tool then prints the value followed by a newline.
TEST_F(HandOverTest, OpensslEnvelopeStoredProtectedAndReadBack) {
    for (const EnvelopeVector& c : v.envelopes) {
        WriteMarker();
        RunHandOver(L"@SO:" + Wide(c.text));
        EXPECT_EQ(Log().back(), L"Save DH success..");
        Bytes blob;
        DWORD type = 0;
        ASSERT_TRUE(ReadStreamerValue(L"CloudProxyPassword", blob, &type));
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        // Under DPAPI: the layer over the value, its zero byte and zero padding.
        EXPECT_EQ(Unprotect(blob).size(), (c.value.size() + 1 + 15) / 16 * 16);
        EXPECT_EQ(StoredValue(), Str(c.value)) << "each envelope replaces the value before";
        EXPECT_FALSE(HasStreamerValue(L"DCodeHash"));

        const std::wstring outPath = temp.Path() + L"\\value.txt";
        ASSERT_EQ(RunDcode(L"read-protected", outPath), 0);
        EXPECT_EQ(zivo_test::ReadFileBytes(outPath), Str(c.value) + "\n");
    }
}

TEST_F(HandOverTest, NothingStoredWhenNothingToHandOver) {
    // An empty text: logged with its length, nothing stored, the marker removed.
    WriteMarker();
    RunHandOver(L"");
    EXPECT_TRUE(checker_test::Contains(Log(), L"Update DH..(0)"));
    EXPECT_FALSE(HasStreamerValue(L"CloudProxyPassword"));
    EXPECT_FALSE(HasStreamerValue(L"DCodeHash"));

    // No marker in the streamer key: nothing is deciphered, whatever setup.ini carries.
    const size_t lines = Log().size();
    RunHandOver(L"@SO:" + Wide(v.envelopes[0].text));
    const auto log = Log();
    ASSERT_EQ(log.size(), lines + 1);
    EXPECT_EQ(log.back(), L"Verify dcode.. Type:(0) DH:(0) PE:(0) OV:(1)");
    EXPECT_FALSE(HasStreamerValue(L"CloudProxyPassword"));

    // With nothing stored, dcode read-protected exits with 1.
    EXPECT_EQ(RunDcode(L"read-protected", temp.Path() + L"\\none.txt"), 1);
}

TEST_F(HandOverTest, FailuresKeepTheStoredValue) {
    WriteMarker();
    // An "@SX:" text still stores the value, which gives the baseline the failures must keep.
    RunHandOver(L"@SX:" + Wide(v.envelopes[0].text));
    Bytes before;
    ASSERT_TRUE(ReadStreamerValue(L"CloudProxyPassword", before));

    struct Case {
        std::wstring text;  // DCodeHash of setup.ini
        std::wstring line;  // how the last log line begins
    } cases[] = {
        {.text = kOtherPhraseEnvelope, .line = L"Update DH..failed (S2) err("},
        {.text = L"@SO:" + Wide(v.unsalted[0].text), .line = L"Update DH..failed (S2) err("},
        {.text = L"@SO:!!!!", .line = L"Update DH..failed (S1) err("},
    };
    for (const Case& c : cases) {
        WriteMarker();
        RunHandOver(c.text);
        EXPECT_EQ(Log().back().substr(0, c.line.size()), c.line) << c.text;
        Bytes after;
        ASSERT_TRUE(ReadStreamerValue(L"CloudProxyPassword", after));
        EXPECT_EQ(after, before) << c.text;
        EXPECT_FALSE(HasStreamerValue(L"DCodeHash"));
    }
}

TEST_F(HandOverTest, SaveDHLimits) {
    // kAesLayerBytes - 1 bytes plus the zero byte fill the layer exactly. One byte more is refused
    // with D3 and keeps the old value, and a length of 0 is refused.
    const Bytes fits(kAesLayerBytes - 1, 'f');  // with its zero byte: the whole layer
    ASSERT_TRUE(SaveDH(static_cast<DWORD>(fits.size()), fits.data()));
    EXPECT_EQ(StoredValue(), Str(fits));
    const Bytes tooLong(kAesLayerBytes, 'g');
    EXPECT_FALSE(SaveDH(static_cast<DWORD>(tooLong.size()), tooLong.data()));
    EXPECT_EQ(Log().back(), L"Save DH failed..D3");
    EXPECT_EQ(StoredValue(), Str(fits));
    EXPECT_FALSE(SaveDH(0, fits.data()));
}

TEST_F(HandOverTest, ProtectDataLayersUnderDpapi) {
    for (const AesVector& c : v.aes) {
        Bytes plain = c.plain;
        Bytes blobs[2];
        for (Bytes& blob : blobs) {
            // The record is freed through FreeCryptData when each loop pass ends.
            CCryptDataOwner record(NewCryptData(), FreeCryptData);
            ASSERT_TRUE(record);
            record->pbPlain = plain.data();
            record->cbPlain = static_cast<DWORD>(plain.size());
            record->dwFlags = CRYPTPROTECT_LOCAL_MACHINE;
            ASSERT_EQ(ProtectData(record.Get()), PROTECT_OK);
            blob.assign(record->pbProtected, record->pbProtected + record->cbProtected);
        }
        // The two DPAPI blobs differ, but each one unprotects to the same layer, which equals
        // openssl's ciphertext.
        EXPECT_NE(blobs[0], blobs[1]);
        EXPECT_EQ(Unprotect(blobs[0]), c.cipher);
        EXPECT_EQ(Unprotect(blobs[1]), c.cipher);
    }

    // Entropy longer than three bytes is rotated left by three first; shorter as it is.
    Bytes plain = v.aes[0].plain;
    for (const std::string& given : {std::string("abcdef"), std::string("abc")}) {
        Bytes entropy(given.begin(), given.end());
        CCryptDataOwner record(NewCryptData(), FreeCryptData);
        record->pbPlain = plain.data();
        record->cbPlain = static_cast<DWORD>(plain.size());
        record->pbEntropy = entropy.data();
        record->cbEntropy = static_cast<DWORD>(entropy.size());
        ASSERT_EQ(ProtectData(record.Get()), PROTECT_OK);
        const std::string used = given.size() > 3 ? "defabc" : "abc";
        // The rotation happens in the caller's entropy buffer, so the buffer itself reads "defabc"
        // afterwards.
        EXPECT_EQ(Str(entropy), used);
        EXPECT_EQ(Unprotect(Bytes(record->pbProtected, record->pbProtected + record->cbProtected),
                            Bytes(used.begin(), used.end())),
                  v.aes[0].cipher);
    }

    // Too long for the layer: refused, nothing allocated.
    Bytes tooLong(kAesLayerBytes + 1, 'x');
    CCryptDataOwner record(NewCryptData(), FreeCryptData);
    record->pbPlain = tooLong.data();
    record->cbPlain = static_cast<DWORD>(tooLong.size());
    EXPECT_EQ(ProtectData(record.Get()), PROTECT_FAILED);
    // When input is refused, pbProtected stays null.
    EXPECT_EQ(record->pbProtected, nullptr);
}
