#include <gtest/gtest.h>
#include <openssl/evp.h>

// The checker's deployment-code work depends on libcrypto; this proves the
// cross-built library links and computes.
TEST(OpenSslLink, Sha1OfAbc) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, digest, &length, EVP_sha1(), nullptr), 1);
    ASSERT_EQ(length, 20u);
    const unsigned char expected[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                        0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(0, memcmp(digest, expected, 20));
    EXPECT_NE(EVP_get_cipherbyname("AES-256-CBC"), nullptr);
}
