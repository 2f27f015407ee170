/*
 * Reads the machine field of a PE image from its first bytes: the DOS header's "MZ", the offset
 * stored at 0x3C, the "PE\0\0" signature at that offset, and the two bytes after it.
 * ReadImageMachine feeds it at most one 4096-byte read of the file, and DescribeLibraryLoadFailure
 * turns the result into a log text that names a bitness mismatch.
 */
#include "image_machine.h"

#include <cstring>

#include "handles.h"

namespace {

// The DOS header's e_lfanew, the PE signature and the file header's machine.
constexpr size_t kNewHeaderOffsetAt = 0x3C;
constexpr size_t kHeadBytes = 4096;

// Little-endian; the top byte is widened first so the shift by 24 stays unsigned.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// 32, 64 (AMD64 and ARM64), or 0 for any other machine.
int BitsOf(WORD wMachine) {
    switch (wMachine) {
    case IMAGE_FILE_MACHINE_I386: return 32;
    case IMAGE_FILE_MACHINE_AMD64:
    case 0xAA64: /* ARM64 */ return 64;
    default: return 0;
    }
}

} // namespace

WORD ImageMachineOf(const uint8_t* pData, size_t cbData) {
    // At least 0x40 bytes are needed to read the four-byte offset at 0x3C.
    if (pData == nullptr || cbData < kNewHeaderOffsetAt + 4 || pData[0] != 'M' || pData[1] != 'Z') return 0;
    const uint32_t peOffset = Read32(pData + kNewHeaderOffsetAt);
    // The signature and the machine field must lie inside what was read.
    if (peOffset > cbData || cbData - peOffset < 6) return 0;
    if (std::memcmp(pData + peOffset, "PE\0\0", 4) != 0) return 0;
    return static_cast<WORD>(pData[peOffset + 4] | (pData[peOffset + 5] << 8));
}

WORD ReadImageMachine(const std::wstring& strPath) {
    zivo::CHandle file(::CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    uint8_t head[kHeadBytes] = {};
    DWORD cbRead = 0;
    if (!::ReadFile(file.Get(), head, sizeof(head), &cbRead, nullptr)) return 0;
    return ImageMachineOf(head, cbRead);
}

std::wstring DescribeLibraryLoadFailure(DWORD dwError, WORD wFileMachine, WORD wOwnMachine) {
    std::wstring text = L"error " + std::to_wstring(dwError);
    if (wFileMachine == 0) return text + L", the file is no Windows library or cannot be read";
    // Example: error 193 for an AMD64 file in an I386 process gives "error 193, the file is a
    // 64-bit library and this program is 32-bit"; AMD64 against ARM64 shows only the error, both
    // counting as 64.
    const int fileBits = BitsOf(wFileMachine), ownBits = BitsOf(wOwnMachine);
    if (fileBits != 0 && ownBits != 0 && fileBits != ownBits)
        return text + L", the file is a " + std::to_wstring(fileBits) + L"-bit library and this program is " +
               std::to_wstring(ownBits) + L"-bit";
    return text;
}
