// Reading packages as the launcher does, including hostile and damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "fake_package.h"
#include "package_reader.h"

using namespace ostrel_pack;
using pack_test::Bytes;
using pack_test::CPackageBytes;
using pack_test::Filled;
using pack_test::MakeFakePe;

namespace {

// Wraps the bytes in a CMemorySource, so every test reads a package without a file.
PackageInfo Read(const Bytes& bytes) {
    CMemorySource source(bytes);
    return ReadPackage(source);
}

// Puts each finding on an "error:" or "warning:" line, with its figures indented below. This lets
// failed assertions show the whole report, and lets DamagedPackage search all the text at once.
std::string AllFindings(const PackageInfo& info) {
    std::string text;
    for (const Finding& finding : info.findings)
    {
        text += (finding.severity == Severity::Error ? "error: " : "warning: ") + finding.text + "\n";
        if (!finding.numbers.empty()) text += "  " + finding.numbers + "\n";
    }
    return text;
}

// The running total equals the entry's own size, which is right for a first entry only. Later
// entries built this way carry totals a correct builder would not write.
ostrel::UnPackFileHeader Header(uint32_t count, uint32_t index, uint64_t size, const std::string& name) {
    return ostrel::MakeEntryHeader(count, index, size, size, name);
}

} // namespace

// The parameter is the optional header magic, so each sound package is read once as PE32 and once
// as PE32+.
class SoundPackage : public ::testing::TestWithParam<uint16_t> {};

TEST_P(SoundPackage, EntriesAreFoundWithAndWithoutSignature) {
    CPackageBytes package(MakeFakePe(GetParam()));
    package.Entry("setup.msi", Filled(1000)).Entry("empty.ini", {}).Entry("Vetrago.exe", Filled(2048)).Finish();
    Bytes unsigned_ = package.Get();
    // Signed as a signing tool does it: the table behind the trailer, its place
    // and size in the security entry.
    Bytes signed_ = unsigned_;
    // The table starts at the old end of the file, right behind the trailer. It is then filled
    // with 1528 bytes of 0x30.
    pack_test::SetCertificateEntry(signed_, static_cast<uint32_t>(signed_.size()), 1528);
    signed_.resize(signed_.size() + 1528, 0x30);

    for (const Bytes* bytes : {&unsigned_, &signed_}) {
        PackageInfo info = Read(*bytes);
        ASSERT_TRUE(info.findings.empty()) << AllFindings(info);
        // certSize shows whether the reader took the security entry into account.
        EXPECT_EQ(bytes == &signed_ ? 1528u : 0u, info.image.certSize);
        // The fake image is 1024 bytes long, so the first entry header starts there.
        EXPECT_EQ(1024u, info.firstEntryOffset);
        EXPECT_EQ(3u, info.declaredCount);
        ASSERT_EQ(3u, info.entries.size());
        const uint64_t sizes[] = {1000, 0, 2048};
        const char* names[] = {"setup.msi", "empty.ini", "Vetrago.exe"};
        uint64_t offset = 1024;
        for (size_t i = 0; i < 3; ++i) {
            const EntryInfo& entry = info.entries[i];
            EXPECT_EQ(names[i], entry.name);
            EXPECT_EQ(sizes[i], entry.size);
            // Entry indexes start at 2, because the trailer carries index 1.
            EXPECT_EQ(i + 2, entry.index);
            // Data follows its 284-byte header, and the next header follows the data: data at
            // 1308, next header at 2308, the empty entry's data at 2592, the third header also at
            // 2592.
            EXPECT_EQ(offset + ostrel::kHeaderBytes, entry.dataOffset);
            EXPECT_TRUE(entry.Writable());
            offset = entry.dataOffset + entry.size;
        }
        // Signing appends behind the trailer, so in both variants the trailer still ends on 16.
        EXPECT_EQ(0u, (info.trailerOffset + ostrel::kHeaderBytes) % 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Pe, SoundPackage, ::testing::Values(ostrel::kPe32Magic, ostrel::kPe32PlusMagic));

TEST(PackageReader, PaddingIsNotRead) {
    // 1024 + 284 + 8 + 284 = 1600: the trailer needs no padding to end on 16...
    CPackageBytes exact(MakeFakePe());
    exact.Entry("a.txt", Filled(8)).Finish();
    ASSERT_EQ(0u, exact.Get().size() % 16);
    // archiveEnd is where the last entry's data ends; with no padding, the trailer begins right
    // there.
    EXPECT_EQ(exact.Get().size() - 284, Read(exact.Get()).archiveEnd);
    // ...and one byte more needs 15 of it; neither yields a finding.
    CPackageBytes padded(MakeFakePe());
    padded.Entry("a.txt", Filled(9)).Finish();
    PackageInfo info = Read(padded.Get());
    EXPECT_TRUE(info.findings.empty()) << AllFindings(info);
    // 1024 + 284 + 9 = 1317; adding 15 bytes of padding and 284 gives 1616 = 101 × 16.
    EXPECT_EQ(15u, info.trailerOffset - info.archiveEnd);
}

// A package cut anywhere, signed or not, gets one error in words a user can act on,
// and the figures that show it (each named, the file's length among them) beside it.
TEST(PackageReader, EveryCutSaysCutShort) {
    CPackageBytes package(MakeFakePe());
    package.Entry("setup.msi", Filled(1000)).Entry("Vetrago.exe", Filled(2048, 9)).Finish();
    const Bytes whole = package.Get();
    Bytes signed_ = whole;
    pack_test::SetCertificateEntry(signed_, static_cast<uint32_t>(signed_.size()), 1528);
    signed_.resize(signed_.size() + 1528, 0x30);
    Bytes zeroed = whole;  // a download stopped in the first entry, its file made at full length
    // Offset 1500 lies inside the first entry's data (1308 to 2308), so the trailer is zeroed too.
    std::fill(zeroed.begin() + 1500, zeroed.end(), 0);

    struct Cut {
        const char* what;
        const Bytes* from;
        size_t length;
        const char* figures;  // the start of the second line
    };
    // The figures follow from the layout. 700 is short of the 1024-byte image. 1100 − 1024 = 76
    // bytes remain. At 1800 the trailer is read from 1800 − 284 = 1516, where entry data lies.
    const Cut cuts[] = {
        {"inside the launcher image", &whole, 700, "the launcher image's headers and sections reach offset 1024"},
        {"behind the launcher image", &whole, 1100, "76 bytes follow the launcher image"},
        {"inside the first entry", &whole, 1800, "the trailer at offset 1516 gives "},
        {"inside the second entry", &whole, whole.size() - 1000, "the trailer at offset "},
        {"one byte short", &whole, whole.size() - 1, "the trailer at offset "},
        {"zeros for the rest", &zeroed, zeroed.size(), "the trailer at offset "},
        {"inside the certificate table", &signed_, signed_.size() - 100, "the certificate table of 1528 bytes at offset "},
        {"the certificate table gone", &signed_, whole.size(), "the certificate table of 1528 bytes at offset "},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        // Each case reads a copy of the first cut.length bytes.
        PackageInfo info = Read(Bytes(cut.from->begin(), cut.from->begin() + static_cast<std::ptrdiff_t>(cut.length)));
        std::vector<const Finding*> errors;
        for (const Finding& finding : info.findings)
            if (finding.severity == Severity::Error) errors.push_back(&finding);
        // Exactly one error, wherever the cut falls; the knock-on effects of the same cut must not
        // add more errors.
        ASSERT_EQ(1u, errors.size()) << AllFindings(info);
        EXPECT_EQ(kCutShortText, errors[0]->text);
        // rfind with position 0 returns 0 only when numbers begins with the expected figures.
        EXPECT_EQ(0u, errors[0]->numbers.rfind(cut.figures, 0)) << errors[0]->numbers;
        EXPECT_NE(std::string::npos, errors[0]->numbers.find("; the file has " + std::to_string(cut.length) + " bytes"))
            << errors[0]->numbers;
        // Whatever lies past the cut must never count as a complete entry.
        EXPECT_TRUE(info.entries.empty() || !info.entries.back().complete);
    }
}

// make is run when the test runs, so each case builds its own package. sound is the expected
// result of Sound().
struct DamagedCase {
    const char* what;
    std::function<Bytes()> make;
    bool sound;
    const char* finding;       // text one finding must contain
    size_t writableEntries;    // entries extract would write
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedPackage : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedPackage, IsReportedAndNothingUnsafeIsWritable) {
    const DamagedCase& c = GetParam();
    PackageInfo info = Read(c.make());
    EXPECT_EQ(c.sound, info.Sound()) << AllFindings(info);
    EXPECT_NE(std::string::npos, AllFindings(info).find(c.finding)) << AllFindings(info);
    size_t writable = 0;
    // Only entries that Writable() accepts count; hostile names, cut-off data and entries past the
    // declared end must not.
    for (const EntryInfo& entry : info.entries) writable += entry.Writable() ? 1 : 0;
    EXPECT_EQ(c.writableEntries, writable);
}

const DamagedCase kDamagedCases[] = {
    {.what = "text file", .make = [] { return Bytes(5000, 'x'); }, .sound = false,
     .finding = "not a launcher: no MZ header", .writableEntries = 0},
    {.what = "PE offset negative",
     .make = [] {
         Bytes b = MakeFakePe();
         // Byte 63 is the top byte of the 32-bit PE header offset stored at 60, so 0x80 makes that
         // offset negative as a signed value.
         b[63] = 0x80;
         return b;
     },
     .sound = false, .finding = "no PE header", .writableEntries = 0},
    {.what = "plain launcher", .make = [] { return MakeFakePe(); }, .sound = false, .finding = "nothing is appended",
     .writableEntries = 0},
    {.what = "few bytes appended", .make = [] { return CPackageBytes(MakeFakePe()).Append(Filled(100)).Get(); },
     .sound = false, .finding = "100 bytes follow the launcher image (which ends at offset 1024), too few for the 284-byte trailer", .writableEntries = 0},
    {.what = "trailer offset 0",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(0).Get(); },
     .sound = false, .finding = "gives 0 as the first entry's offset", .writableEntries = 0},
    {.what = "trailer offset beyond the trailer",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(1u << 30).Get(); },
     .sound = false, .finding = "gives 1073741824 as the first entry's offset, behind the trailer itself",
     .writableEntries = 0},
    {.what = "trailer offset inside the image",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(100).Get(); },
     .sound = false, .finding = "lies outside the archive", .writableEntries = 0},
    {.what = "certificate table not at the end",
     .make = [] {
         // The table ends 100 bytes before the file does: it starts at size − 600 and is 500 bytes
         // long.
         Bytes b = CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Finish().Append(Bytes(600)).Get();
         pack_test::SetCertificateEntry(b, static_cast<uint32_t>(b.size() - 600), 500);
         return b;
     },
     .sound = false, .finding = "does not end at the end of the file", .writableEntries = 0},
    {.what = "cut off: trailer lost",
     .make = [] {
         CPackageBytes p(MakeFakePe());
         p.Entry("a.txt", Filled(10)).Entry("b.txt", Bytes(3000, 0xEE)).Finish();
         // After the cut, the last 284 bytes are 0xEE entry data. Read as a trailer, they give an
         // offset beyond the file.
         return p.Truncate(p.Get().size() - 1000).Get();
     },
     .sound = false, .finding = "as the first entry's offset, behind the trailer itself", .writableEntries = 0},
    {.what = "entry data truncated",
     .make = [] {
         // a.txt has its header at 1024 and its data from 1308 to 1318; b.txt's header starts at
         // 1318, so its data starts at 1602.
         return CPackageBytes(MakeFakePe())
             .Entry("a.txt", Filled(10))
             .RawEntry(Header(2, 3, 5000, "b.txt"), Filled(100))
             .SetCount(2)
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "entry 2 (\"b.txt\") holds 5000 bytes from offset 1602, but only 100 bytes lie in front of the trailer",
     .writableEntries = 1},
    {.what = "huge size",
     .make = [] {
         // Data offset 1308 plus 2^63 still fits in 64 bits, while the next case's ~0 does not.
         // Both must be reported with their exact sizes.
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 2, 1ull << 63, "a.txt"), Filled(10))
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "holds 9223372036854775808 bytes (8.0 EiB) from offset 1308", .writableEntries = 0},
    {.what = "largest size",
     .make = [] {
         return CPackageBytes(MakeFakePe()).RawEntry(Header(1, 2, ~0ull, "a.txt"), Filled(10)).Trailer().Get();
     },
     .sound = false, .finding = "holds 18446744073709551615 bytes (16.0 EiB) from offset 1308", .writableEntries = 0},
    {.what = "count larger than the entries",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(3).Trailer().Get(); },
     .sound = false, .finding = "entry 2 of the 3 the first entry announces: its 284-byte header at offset 1318 runs into the trailer", .writableEntries = 1},
    {.what = "count smaller in a later header",
     .make = [] {
         // The second header's count of 1 cuts the first header's 3 short; only the first entry
         // stays writable.
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(3, 2, 10, "a.txt"), Filled(10))
             .RawEntry(Header(1, 3, 10, "b.txt"), Filled(10))
             .RawEntry(Header(3, 4, 10, "c.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "ends the archive early", .writableEntries = 1},
    {.what = "count differs in a later header",
     .make = [] {
         // A count that differs but is larger ends nothing early; both present entries stay
         // writable.
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 2, 10, "a.txt"), Filled(10))
             .RawEntry(Header(7, 3, 10, "b.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "differs from the first entry's 2", .writableEntries = 2},
    {.what = "parent folder name",
     .make = [] {
         // The hostile name is never written, yet the valid entry after it still is.
         return CPackageBytes(MakeFakePe()).Entry("..\\evil.txt", Filled(10)).Entry("ok.txt", Filled(3)).Finish().Get();
     },
     .sound = false, .finding = "contains a path separator; never extracted", .writableEntries = 1},
    {.what = "absolute name",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("C:\\Windows\\evil.dll", Filled(10)).Finish().Get(); },
     .sound = false, .finding = "contains ':'", .writableEntries = 0},
    {.what = "slash name",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("/etc/passwd", Filled(10)).Finish().Get(); },
     .sound = false, .finding = "path separator", .writableEntries = 0},
    {.what = "dot dot", .make = [] { return CPackageBytes(MakeFakePe()).Entry("..", Filled(10)).Finish().Get(); },
     .sound = false, .finding = "is \".\" or \"..\"", .writableEntries = 0},
    {.what = "device name",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("NUL.txt", Filled(10)).Finish().Get(); },
     .sound = false, .finding = "device name", .writableEntries = 0},
    {.what = "empty name", .make = [] { return CPackageBytes(MakeFakePe()).Entry("", Filled(10)).Finish().Get(); },
     .sound = false, .finding = "is empty", .writableEntries = 0},
    {.what = "name without NUL",
     .make = [] {
         ostrel::UnPackFileHeader h = Header(1, 2, 10, "");
         // Fills the whole name field, so no NUL is left in it.
         std::fill(std::begin(h.name), std::end(h.name), 'a');
         return CPackageBytes(MakeFakePe()).RawEntry(h, Filled(10)).Padding().Trailer().Get();
     },
     .sound = false, .finding = "has no NUL within 260 bytes", .writableEntries = 0},
    {.what = "duplicate name",
     .make = [] {
         // The names match once folded. Both entries count as writable, and the second is reported
         // against entry 1.
         return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Entry("A.TXT", Filled(3)).Finish().Get();
     },
     .sound = false, .finding = "same name as entry 1", .writableEntries = 2},
    // Fields the launcher does not read: reported, not fatal.
    {.what = "wrong index and running total",
     .make = [] {
         // Index 9 where 2 belongs, and a running total of 10 where 20 belongs. Both are reported,
         // but the package stays sound.
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 9, 10, "a.txt"), Filled(10))
             .RawEntry(Header(2, 3, 10, "b.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     .sound = true, .finding = "running total 10, expected 20", .writableEntries = 2},
    {.what = "padding not 0xFF",
     .make = [] {
         // 1024 + 284 + 9 = 1317, and 15 zero bytes reach 1332; only the padding's content is
         // wrong, not its length.
         return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(9)).SetCount(1).Append(Bytes(15, 0)).Trailer().Get();
     },
     .sound = true, .finding = "bytes other than 0xFF", .writableEntries = 1},
    {.what = "gap before the trailer",
     .make = [] {
         // 1024 + 284 + 8 = 1316, and the trailer already ends on 1600 there, so these 32 bytes
         // are a gap, not padding.
         return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(8)).SetCount(1).Append(Bytes(32, 0xFF))
             .Trailer().Get();
     },
     .sound = true, .finding = "32 bytes lie between the last entry and the trailer", .writableEntries = 1},
    {.what = "count 0",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(4)).SetCount(0).Trailer().Get(); },
     .sound = true, .finding = "holds no entries (count 0)", .writableEntries = 0},
    {.what = "length not aligned for signing",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(5)).SetCount(1).Trailer().Get(); },
     .sound = true, .finding = "not a multiple of 8", .writableEntries = 1},
};

// Builds each test name from the case's text, replacing every character that is not a letter or
// digit with '_'. The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPackage, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
