// The archive layout shared by the launcher and ostrel-pack.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_package.h"
#include "package_format.h"

using ostrel::NameCheck;
using pack_test::Bytes;

// Each 64-bit field gets its own distinct byte pattern, so swapped byte order and swapped fields
// both show up. The expected bytes put count and index as 4-byte little-endian values at 0 and 4,
// size and running total as 8-byte values at 8 and 16, and the name from 24.
TEST(PackageFormat, HeaderEncodesLittleEndianFieldsAtTheirOffsets) {
    ostrel::UnPackFileHeader header =
        ostrel::MakeEntryHeader(5, 3, 0x0102030405060708ull, 0x1112131415161718ull, "run.bat");
    uint8_t raw[ostrel::kHeaderBytes];
    ostrel::EncodeHeader(header, raw);
    const uint8_t expectedStart[24] = {5, 0, 0, 0, 3, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1,
                                       0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(0, std::memcmp(raw, expectedStart, sizeof expectedStart));
    EXPECT_EQ(0, std::memcmp(raw + 24, "run.bat\0", 8));
    // Every byte after the seven name bytes, up to the end of the header, must be zero, so nothing
    // left over follows a name.
    for (size_t i = 24 + 7; i < ostrel::kHeaderBytes; ++i) ASSERT_EQ(0, raw[i]) << "zero fill at " << i;

    // Decoding the encoded bytes must give back each field, a full round trip.
    ostrel::UnPackFileHeader back = ostrel::DecodeHeader(raw);
    EXPECT_EQ(5u, back.count);
    EXPECT_EQ(3u, back.index);
    EXPECT_EQ(0x0102030405060708ull, back.size);
    EXPECT_EQ(0x1112131415161718ull, back.runningTotal);
    EXPECT_EQ("run.bat", ostrel::EntryNameOf(back.name));
}

TEST(PackageFormat, TrailerPointsAtTheFirstEntry) {
    // A trailer has count 0 and index 1, carries the first entry's offset (here 428032) in both
    // size and running total, and holds the launcher's name.
    ostrel::UnPackFileHeader trailer = ostrel::MakeTrailer(428032, "Ostrel.exe");
    EXPECT_EQ(0u, trailer.count);
    EXPECT_EQ(1u, trailer.index);
    EXPECT_EQ(428032u, trailer.size);
    EXPECT_EQ(428032u, trailer.runningTotal);
    EXPECT_EQ("Ostrel.exe", ostrel::EntryNameOf(trailer.name));
}

TEST(PackageFormat, PaddingMakesTheTrailerEndOnSixteen) {
    // The ends cover zero, values on either side of 16, a realistic package length and one beyond
    // 32 bits, so 64-bit arithmetic is exercised.
    for (uint64_t end : {0ull, 1ull, 4ull, 5ull, 15ull, 16ull, 428032ull + 33000000ull, (1ull << 33) + 3}) {
        uint32_t padding = ostrel::PaddingBefore(end);
        EXPECT_LT(padding, 16u);
        // For end 5: 5 + 284 = 289 ≡ 1 (mod 16), so the padding is 15 and 5 + 15 + 284 = 304 = 19
        // × 16.
        EXPECT_EQ(0u, (end + padding + ostrel::kHeaderBytes) % 16) << end;
    }
    // 4 + 284 = 288 = 18 × 16, so no padding is needed.
    EXPECT_EQ(0u, ostrel::PaddingBefore(4));   // 4 + 284 = 288
}

TEST(PackageFormat, CertificateSizeIsReadWhereTheMagicSays) {
    struct Case { uint16_t magic; uint32_t sizeOffset; };
    // PE32 and PE32+ place the security directory's size field at different distances from the PE
    // header: 156 and 172.
    for (Case c : {Case{.magic = ostrel::kPe32Magic, .sizeOffset = 156},
                   Case{.magic = ostrel::kPe32PlusMagic, .sizeOffset = 172}}) {
        Bytes image = pack_test::MakeFakePe(c.magic, 4096, 1528);
        EXPECT_EQ(c.sizeOffset, ostrel::CertificateSizeOffset(c.magic));
        int32_t pe = ostrel::PeHeaderOffset(image.data());
        // MakeFakePe places the PE header at offset 64.
        ASSERT_EQ(64, pe);
        EXPECT_EQ(1528u, ostrel::CertificateTableSize(image.data() + pe, ostrel::kPeHeadBytes));
        // Too few bytes read to reach the field: treated as unsigned, never read past.
        EXPECT_EQ(0u, ostrel::CertificateTableSize(image.data() + pe, c.sizeOffset + 3));
    }
    // An optional header magic that is neither of the two gives no certificate size.
    Bytes rom = pack_test::MakeFakePe(0x107, 4096, 1528);
    EXPECT_EQ(0u, ostrel::CertificateTableSize(rom.data() + 64, ostrel::kPeHeadBytes));
}

TEST(PackageFormat, TrailerOffsetCountsBackFromTheCertificateTable) {
    uint64_t offset = 0;
    // The trailer sits a certificate table and 284 bytes before the file's end: 10000 − 1528 − 284
    // = 8188.
    ASSERT_TRUE(ostrel::TrailerOffset(10000, 0, offset));
    EXPECT_EQ(10000u - 284, offset);
    ASSERT_TRUE(ostrel::TrailerOffset(10000, 1528, offset));
    EXPECT_EQ(10000u - 1528 - 284, offset);
    // A file exactly one trailer long puts the trailer at 0. One byte less has no room for it, and
    // a table larger than the file must be refused instead of wrapping around.
    ASSERT_TRUE(ostrel::TrailerOffset(284, 0, offset));
    EXPECT_EQ(0u, offset);
    EXPECT_FALSE(ostrel::TrailerOffset(283, 0, offset));
    EXPECT_FALSE(ostrel::TrailerOffset(2000, 0xFFFFFFFFu, offset));
}

TEST(PackageFormat, EntryNames) {
    struct Case { std::string name; NameCheck expected; };
    // Names that are not in the device list pass, such as CONFIG.SYS and COM10. Device names fail
    // in any case, with an extension, or with a space before the extension. "..." counts as a
    // trailing dot, not as a dot name. 259 characters is the most, since the NUL must fit in the
    // 260-byte field.
    const Case cases[] = {
        {.name = "setup.msi", .expected = NameCheck::Ok},
        {.name = "Vetrago.exe", .expected = NameCheck::Ok},
        {.name = "a b.txt", .expected = NameCheck::Ok},
        {.name = ".hidden", .expected = NameCheck::Ok},
        {.name = "CONFIG.SYS", .expected = NameCheck::Ok},
        {.name = "COM10", .expected = NameCheck::Ok},
        {.name = std::string(259, 'x'), .expected = NameCheck::Ok},
        {.name = std::string(260, 'x'), .expected = NameCheck::TooLong},
        {.name = "", .expected = NameCheck::Empty},
        {.name = "sub\\setup.msi", .expected = NameCheck::PathSeparator},
        {.name = "../setup.msi", .expected = NameCheck::PathSeparator},
        {.name = "\\\\server\\share", .expected = NameCheck::PathSeparator},
        {.name = ".", .expected = NameCheck::DotName},
        {.name = "..", .expected = NameCheck::DotName},
        {.name = "C:setup.msi", .expected = NameCheck::DriveOrStream},
        {.name = "setup.msi:stream", .expected = NameCheck::DriveOrStream},
        {.name = "a*b", .expected = NameCheck::ReservedChar},
        {.name = "a?b", .expected = NameCheck::ReservedChar},
        {.name = "a\"b", .expected = NameCheck::ReservedChar},
        {.name = "a<b", .expected = NameCheck::ReservedChar},
        {.name = "a|b", .expected = NameCheck::ReservedChar},
        {.name = "setup.msi.", .expected = NameCheck::TrailingDotOrSpace},
        {.name = "setup.msi ", .expected = NameCheck::TrailingDotOrSpace},
        {.name = "...", .expected = NameCheck::TrailingDotOrSpace},
        {.name = "CON", .expected = NameCheck::DeviceName},
        {.name = "con.txt", .expected = NameCheck::DeviceName},
        {.name = "Nul.tar.gz", .expected = NameCheck::DeviceName},
        {.name = "AUX .log", .expected = NameCheck::DeviceName},
        {.name = "com1", .expected = NameCheck::DeviceName},
        {.name = "LPT9.bat", .expected = NameCheck::DeviceName},
        {.name = "CONOUT$", .expected = NameCheck::DeviceName},
        {.name = "caf\xC3\xA9.txt", .expected = NameCheck::NotPrintableAscii},  // UTF-8
        {.name = "caf\xE9.txt", .expected = NameCheck::NotPrintableAscii},  // Windows-1252
        {.name = "tab\there", .expected = NameCheck::NotPrintableAscii},
        {.name = "del\x7F", .expected = NameCheck::NotPrintableAscii},
    };
    // On failure the message shows the name and the description of the result actually returned.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ostrel::CheckEntryName(c.name)) << '"' << c.name << "\" "
                                                              << ostrel::DescribeNameCheck(ostrel::CheckEntryName(c.name));
}

TEST(PackageFormat, NameFieldNeedsANulWithin260Bytes) {
    // The field is kEntryNameBytes (260) long; filling it with 'a' leaves it without a terminator.
    char field[ostrel::kEntryNameBytes];
    std::memset(field, 'a', sizeof field);
    EXPECT_EQ(NameCheck::NotTerminated, ostrel::CheckEntryNameField(field));
    // With no NUL, EntryNameOf stops at the field's end: 260 bytes and not one more.
    EXPECT_EQ(260u, ostrel::EntryNameOf(field).size());
    // A NUL in the last byte gives a 259-character name, which is Ok.
    field[259] = '\0';
    EXPECT_EQ(NameCheck::Ok, ostrel::CheckEntryNameField(field));
    // Bytes after the NUL do not belong to the name.
    std::memcpy(field, "a.txt\0\\..\\x", 11);
    EXPECT_EQ(NameCheck::Ok, ostrel::CheckEntryNameField(field));
    // The path text copied in after the NUL is neither checked nor returned.
    EXPECT_EQ("a.txt", ostrel::EntryNameOf(field));
}

TEST(PackageFormat, FoldedNamesIgnoreAsciiCaseOnly) {
    EXPECT_EQ(ostrel::FoldedEntryName("Setup.MSI"), ostrel::FoldedEntryName("setup.msi"));
    EXPECT_NE(ostrel::FoldedEntryName("setup.msi"), ostrel::FoldedEntryName("setup.ms"));
    // Differ only in bit 5, yet are not letters.
    EXPECT_NE(ostrel::FoldedEntryName("a[b"), ostrel::FoldedEntryName("a{b"));
}
