#pragma once
// Layout of the archive appended to the launcher image. Portable C++17 (no
// windows.h): compiled into the launcher and into the package builder, so both
// read and write the same bytes.
//
// A package file, L bytes long:
//   [0, S)            the launcher's PE image
//   [S, ...)          entries back to back: a 284-byte UnPackFileHeader, then `size`
//                     data bytes
//   padding           0xFF bytes so that the trailer ends on a multiple of 16
//   [L-C-284, L-C)    the trailer: an UnPackFileHeader whose `size` is S
//   [L-C, L)          the Authenticode certificate table (C = 0 when unsigned)
// C is the Size of data-directory entry 4 (security) of the image's optional header.
//
// Locating the first entry, as the launcher does it:
//   1. read kDosHeaderBytes at 0; PeHeaderOffset() gives e_lfanew;
//   2. read kPeHeadBytes at e_lfanew; CertificateTableSize() gives C;
//   3. TrailerOffset(L, C) gives where to read the 284-byte trailer;
//   4. DecodeHeader(trailer).size is the offset of the first entry header (0: none).
#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

constexpr uint32_t kEntryNameBytes = 260;

#pragma pack(push, 1)
// Heads every entry and also forms the trailer (count 0, index 1, size = offset of
// the first entry header). All integers little-endian.
struct UnPackFileHeader {
    uint32_t count;        // entries in the archive (trailer: 0)
    uint32_t index;        // position in the package, entries from 2 (trailer: 1)
    uint64_t size;         // data bytes after this header (trailer: first entry offset)
    uint64_t runningTotal; // this size plus all earlier entries' sizes
    char name[kEntryNameBytes];  // ANSI file name, NUL-terminated, zero-filled
};
#pragma pack(pop)

static_assert(sizeof(UnPackFileHeader) == 284, "entry header is 284 bytes");

constexpr uint32_t kHeaderBytes = sizeof(UnPackFileHeader);
// The trailer ends on a multiple of this. It also keeps signing tools from putting
// alignment bytes (they align the certificate table to 8) between trailer and table.
constexpr uint32_t kTrailerAlignment = 16;
constexpr uint8_t kPaddingByte = 0xFF;
// The launcher image is entry 1; archive entries are numbered from 2.
constexpr uint32_t kFirstEntryIndex = 2;

// ---- Headers ---------------------------------------------------------------

// Byte-exact little-endian form, whatever the host's byte order.
void EncodeHeader(const UnPackFileHeader& header, uint8_t out[kHeaderBytes]);
UnPackFileHeader DecodeHeader(const uint8_t in[kHeaderBytes]);

// Entry header with `name` copied and zero-filled; the name must already have
// passed CheckEntryName.
UnPackFileHeader MakeEntryHeader(uint32_t count, uint32_t index, uint64_t size,
                                 uint64_t runningTotal, const std::string& name);
// Trailer: count 0, index 1, size and running total = first entry offset.
UnPackFileHeader MakeTrailer(uint64_t firstEntryOffset, const std::string& launcherName);

// Number of 0xFF bytes to put after the last entry ending at `archiveEnd` so that
// the trailer behind them ends on a multiple of kTrailerAlignment (0..15).
uint32_t PaddingBefore(uint64_t archiveEnd);

// ---- Locating the trailer in a PE image -------------------------------------

constexpr uint32_t kDosHeaderBytes = 64;
// PE signature, file header and the PE32 optional header; this also holds the
// certificate entry of a PE32+ image (which ends at byte 176).
constexpr uint32_t kPeHeadBytes = 248;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;

// The signed 32-bit PE header offset at byte 60 of the DOS header.
int32_t PeHeaderOffset(const uint8_t dos[kDosHeaderBytes]);

// Where the certificate table's Size field lies in the bytes read at the PE header
// offset: 156 for PE32, 172 for PE32+; 0 when the optional header's magic is
// neither.
uint32_t CertificateSizeOffset(uint16_t magic);
// The optional header's magic in bytes read at the PE header offset (0 if n < 26).
uint16_t OptionalHeaderMagic(const uint8_t* peHead, size_t n);
// C: the certificate table's Size from bytes read at the PE header offset (n of
// them, normally kPeHeadBytes). 0 when unsigned, when the magic is unknown or when
// n is too short to hold the field.
uint32_t CertificateTableSize(const uint8_t* peHead, size_t n);

// File offset of the trailer: fileLength - certSize - 284. False when the file is
// too short to hold a trailer in front of the certificate table.
bool TrailerOffset(uint64_t fileLength, uint32_t certSize, uint64_t& offset);

// The image's section table, read at the PE header offset + kPeSignatureAndFileHeader
// + the optional header's size; entries of kSectionHeaderBytes.
constexpr uint32_t kPeSignatureAndFileHeader = 24;
constexpr uint32_t kSectionHeaderBytes = 40;
uint16_t SectionCount(const uint8_t* peHead, size_t n);
uint16_t OptionalHeaderSize(const uint8_t* peHead, size_t n);
// Where the sections' raw data end: the largest raw pointer + raw size of `count`
// section headers (n bytes available).
uint64_t SectionsEnd(const uint8_t* sections, size_t n, uint32_t count);

// The COFF symbol table a linker leaves behind the sections of a program that was
// not stripped: its file offset and number of 18-byte symbols (0 when none); a
// string table, whose first 4 bytes give its size, follows the symbols.
uint32_t SymbolTablePointer(const uint8_t* peHead, size_t n);
uint32_t SymbolCount(const uint8_t* peHead, size_t n);
constexpr uint32_t kSymbolBytes = 18;
// Where the symbols and their string table end; 0 when there is no table.
uint64_t SymbolsEnd(uint32_t pointer, uint32_t count, uint32_t stringTableBytes);

// ---- Bounds of what a package declares -------------------------------------

// Why a file whose trailer names no archive is damaged, or null for a bare
// launcher: beyond its image (sections and symbols, imageEnd) and its signature
// it holds more than the signature's alignment, so an archive was appended and its
// trailer is gone (a download cut short).
const char* CheckWithoutArchive(uint64_t fileLength, uint32_t certSize, uint64_t imageEnd);

// Why the archive located by the trailer cannot be read from a file of this shape,
// or null when its first entry lies between the image and the trailer.
const char* CheckFirstEntryOffset(uint64_t firstEntry, uint64_t imageEnd, uint64_t trailerOffset);
// Why an entry header at `at` declaring `size` data bytes cannot be read before the
// trailer at `archiveEnd`, or null when header and data fit.
const char* CheckEntryBounds(uint64_t at, uint64_t size, uint64_t archiveEnd);

// ---- Entry names -------------------------------------------------------------

// Names must be plain file names the launcher writes into its working folder and
// nothing else. Only printable ASCII is accepted: those bytes mean the same in every
// ANSI code page, so the launcher creates the same name on every machine.
enum class NameCheck {
    Ok,
    Empty,
    NotTerminated,   // the 260-byte field holds no NUL
    TooLong,         // more than 259 bytes
    NotPrintableAscii,
    PathSeparator,   // '\' or '/'
    DotName,         // "." or ".."
    DriveOrStream,   // ':' (drive letter or alternate data stream)
    ReservedChar,    // < > " | ? *
    TrailingDotOrSpace,
    DeviceName,      // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$ (any extension)
};

NameCheck CheckEntryName(const std::string& name);
// Checks the raw 260-byte field of a header read from a package.
NameCheck CheckEntryNameField(const char field[kEntryNameBytes]);
// The name in a header field: bytes up to the first NUL, at most 260 of them.
std::string EntryNameOf(const char field[kEntryNameBytes]);
// The name as Windows compares file names: ASCII letters folded to upper case.
// Two entries whose folded names are equal land in the same file.
std::string FoldedEntryName(const std::string& name);
// Short English reason, e.g. "contains a path separator".
const char* DescribeNameCheck(NameCheck check);

} // namespace ostrel
