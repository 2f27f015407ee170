/*
 * Tests reading a program image's machine type from a file's first bytes and turning a library
 * load failure into a message. Head builds a synthetic header of a chosen size with a chosen PE
 * header offset and machine. The cases then move that offset to the edge of the buffer and beyond,
 * shorten the buffer, or corrupt a signature. Each expects either the machine or 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_machine.h"

namespace {

// "MZ", the PE header's offset at 0x3C, and at that offset "PE\0\0" and the machine.
std::vector<uint8_t> Head(uint32_t peOffset, WORD machine, size_t size) {
    // Zero-filled, so any field Head does not write reads as 0.
    std::vector<uint8_t> head(size, 0);
    if (size >= 2) head[0] = 'M', head[1] = 'Z';
    // The offset field fills bytes 0x3C through 0x3F, so it needs at least 0x40 bytes.
    if (size >= 0x40) std::memcpy(head.data() + 0x3C, &peOffset, 4);
    // Widened to size_t, so an offset such as 0xFFFFFFFE cannot wrap past the check. The 4-byte
    // signature and 2-byte machine must fit. With size 0x100, offset 0xFA ends exactly at 0x100
    // and is written, while 0xFB would end at 0x101 and is not.
    if (size_t{peOffset} + 6 <= size) {
        std::memcpy(head.data() + peOffset, "PE\0\0", 4);
        std::memcpy(head.data() + peOffset + 4, &machine, 2);
    }
    return head;
}

// The headers come from a file anyone may have put in the updater's folder: every
// offset is checked against what was read.
TEST(ImageMachine, MachineOnlyFromHeadersInsideWhatWasRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        WORD machine;
    };
    // Built valid and then broken in one byte, so only the MZ check can reject it.
    std::vector<uint8_t> notMz = Head(0x80, IMAGE_FILE_MACHINE_I386, 0x100);
    notMz[0] = 'X';
    std::vector<uint8_t> notPe = Head(0x80, IMAGE_FILE_MACHINE_I386, 0x100);
    // Byte 0x81 is the 'E' of the "PE" signature at offset 0x80.
    notPe[0x81] = 'X';
    // In the "too short" case, 0x3F bytes end one byte before the offset field is complete.
    const Case cases[] = {
        {.what = "PE32", .bytes = Head(0x80, IMAGE_FILE_MACHINE_I386, 0x100), .machine = IMAGE_FILE_MACHINE_I386},
        {.what = "PE32+", .bytes = Head(0x80, IMAGE_FILE_MACHINE_AMD64, 0x100), .machine = IMAGE_FILE_MACHINE_AMD64},
        {.what = "machine field at the very end", .bytes = Head(0xFA, IMAGE_FILE_MACHINE_I386, 0x100),
         .machine = IMAGE_FILE_MACHINE_I386},
        {.what = "header offset past what was read", .bytes = Head(0xFB, IMAGE_FILE_MACHINE_I386, 0x100), .machine = 0},
        {.what = "header offset near 2^32", .bytes = Head(0xFFFFFFFE, IMAGE_FILE_MACHINE_I386, 0x100), .machine = 0},
        {.what = "too short for the offset", .bytes = Head(0x80, IMAGE_FILE_MACHINE_I386, 0x3F), .machine = 0},
        {.what = "no MZ", .bytes = notMz, .machine = 0},
        {.what = "no PE signature", .bytes = notPe, .machine = 0},
        {.what = "nothing", .bytes = {}, .machine = 0},
    };
    // The empty case passes the data pointer of an empty vector with size 0.
    for (const Case& c : cases)
        EXPECT_EQ(ImageMachineOf(c.bytes.data(), c.bytes.size()), c.machine) << c.what;
}

// Error 193 with two different machines names both bitnesses, another code with matching machines
// gives only the number, and machine 0 gives the unreadable-library wording.
TEST(ImageMachine, LoadFailureNamesTheOtherBitness) {
    EXPECT_EQ(DescribeLibraryLoadFailure(193, IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_I386),
              L"error 193, the file is a 64-bit library and this program is 32-bit");
    EXPECT_EQ(DescribeLibraryLoadFailure(193, IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64),
              L"error 193, the file is a 32-bit library and this program is 64-bit");
    EXPECT_EQ(DescribeLibraryLoadFailure(127, IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_I386), L"error 127");
    EXPECT_EQ(DescribeLibraryLoadFailure(126, 0, IMAGE_FILE_MACHINE_I386),
              L"error 126, the file is no Windows library or cannot be read");
}

} // namespace
