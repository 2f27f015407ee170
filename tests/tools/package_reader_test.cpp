// Reading packages as the launcher does, including hostile and damaged ones.
#include <gtest/gtest.h>

#include <functional>

#include "fake_package.h"
#include "package_reader.h"

using namespace ostrel_pack;
using pack_test::Bytes;
using pack_test::CPackageBytes;
using pack_test::Filled;
using pack_test::MakeFakePe;

namespace {

PackageInfo Read(const Bytes& bytes) {
    CMemorySource source(bytes);
    return ReadPackage(source);
}

std::string AllFindings(const PackageInfo& info) {
    std::string text;
    for (const Finding& finding : info.findings)
        text += (finding.severity == Severity::Error ? "error: " : "warning: ") + finding.text + "\n";
    return text;
}

ostrel::UnPackFileHeader Header(uint32_t count, uint32_t index, uint64_t size, const std::string& name) {
    return ostrel::MakeEntryHeader(count, index, size, size, name);
}

} // namespace

class SoundPackage : public ::testing::TestWithParam<uint16_t> {};

TEST_P(SoundPackage, EntriesAreFoundWithAndWithoutSignature) {
    CPackageBytes package(MakeFakePe(GetParam()));
    package.Entry("setup.msi", Filled(1000)).Entry("empty.ini", {}).Entry("Vetrago.exe", Filled(2048)).Finish();
    Bytes unsigned_ = package.Get();
    // Signed as a signing tool does it: the table behind the trailer, its place
    // and size in the security entry.
    Bytes signed_ = unsigned_;
    pack_test::SetCertificateEntry(signed_, static_cast<uint32_t>(signed_.size()), 1528);
    signed_.resize(signed_.size() + 1528, 0x30);

    for (const Bytes* bytes : {&unsigned_, &signed_}) {
        PackageInfo info = Read(*bytes);
        ASSERT_TRUE(info.findings.empty()) << AllFindings(info);
        EXPECT_EQ(bytes == &signed_ ? 1528u : 0u, info.image.certSize);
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
            EXPECT_EQ(i + 2, entry.index);
            EXPECT_EQ(offset + ostrel::kHeaderBytes, entry.dataOffset);
            EXPECT_TRUE(entry.Writable());
            offset = entry.dataOffset + entry.size;
        }
        EXPECT_EQ(0u, (info.trailerOffset + ostrel::kHeaderBytes) % 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Pe, SoundPackage, ::testing::Values(ostrel::kPe32Magic, ostrel::kPe32PlusMagic));

TEST(PackageReader, PaddingIsNotRead) {
    // 1024 + 284 + 8 + 284 = 1600: the trailer needs no padding to end on 16...
    CPackageBytes exact(MakeFakePe());
    exact.Entry("a.txt", Filled(8)).Finish();
    ASSERT_EQ(0u, exact.Get().size() % 16);
    EXPECT_EQ(exact.Get().size() - 284, Read(exact.Get()).archiveEnd);
    // ...and one byte more needs 15 of it; neither yields a finding.
    CPackageBytes padded(MakeFakePe());
    padded.Entry("a.txt", Filled(9)).Finish();
    PackageInfo info = Read(padded.Get());
    EXPECT_TRUE(info.findings.empty()) << AllFindings(info);
    EXPECT_EQ(15u, info.trailerOffset - info.archiveEnd);
}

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
    for (const EntryInfo& entry : info.entries) writable += entry.Writable() ? 1 : 0;
    EXPECT_EQ(c.writableEntries, writable);
}

const DamagedCase kDamagedCases[] = {
    {.what = "text file", .make = [] { return Bytes(5000, 'x'); }, .sound = false,
     .finding = "not a launcher: no MZ header", .writableEntries = 0},
    {.what = "PE offset negative",
     .make = [] {
         Bytes b = MakeFakePe();
         b[63] = 0x80;
         return b;
     },
     .sound = false, .finding = "no PE header", .writableEntries = 0},
    {.what = "plain launcher", .make = [] { return MakeFakePe(); }, .sound = false, .finding = "nothing is appended",
     .writableEntries = 0},
    {.what = "few bytes appended", .make = [] { return CPackageBytes(MakeFakePe()).Append(Filled(100)).Get(); },
     .sound = false, .finding = "too few for a trailer", .writableEntries = 0},
    {.what = "trailer offset 0",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(0).Get(); },
     .sound = false, .finding = "first-entry offset is 0", .writableEntries = 0},
    {.what = "trailer offset beyond the trailer",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(1u << 30).Get(); },
     .sound = false, .finding = "lies outside the archive", .writableEntries = 0},
    {.what = "trailer offset inside the image",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(100).Get(); },
     .sound = false, .finding = "lies outside the archive", .writableEntries = 0},
    {.what = "certificate table not at the end",
     .make = [] {
         Bytes b = CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Finish().Append(Bytes(600)).Get();
         pack_test::SetCertificateEntry(b, static_cast<uint32_t>(b.size() - 600), 500);
         return b;
     },
     .sound = false, .finding = "does not end at the end of the file", .writableEntries = 0},
    {.what = "cut off: trailer lost",
     .make = [] {
         CPackageBytes p(MakeFakePe());
         p.Entry("a.txt", Filled(10)).Entry("b.txt", Bytes(3000, 0xEE)).Finish();
         return p.Truncate(p.Get().size() - 1000).Get();
     },
     .sound = false, .finding = "lies outside the archive", .writableEntries = 0},
    {.what = "entry data truncated",
     .make = [] {
         return CPackageBytes(MakeFakePe())
             .Entry("a.txt", Filled(10))
             .RawEntry(Header(2, 3, 5000, "b.txt"), Filled(100))
             .SetCount(2)
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "runs past the trailer", .writableEntries = 1},
    {.what = "huge size",
     .make = [] {
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 2, 1ull << 63, "a.txt"), Filled(10))
             .Trailer()
             .Get();
     },
     .sound = false, .finding = "size 9223372036854775808 runs past the trailer", .writableEntries = 0},
    {.what = "largest size",
     .make = [] {
         return CPackageBytes(MakeFakePe()).RawEntry(Header(1, 2, ~0ull, "a.txt"), Filled(10)).Trailer().Get();
     },
     .sound = false, .finding = "runs past the trailer", .writableEntries = 0},
    {.what = "count larger than the entries",
     .make = [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(3).Trailer().Get(); },
     .sound = false, .finding = "runs into the trailer", .writableEntries = 1},
    {.what = "count smaller in a later header",
     .make = [] {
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
         std::fill(std::begin(h.name), std::end(h.name), 'a');
         return CPackageBytes(MakeFakePe()).RawEntry(h, Filled(10)).Padding().Trailer().Get();
     },
     .sound = false, .finding = "has no NUL within 260 bytes", .writableEntries = 0},
    {.what = "duplicate name",
     .make = [] {
         return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Entry("A.TXT", Filled(3)).Finish().Get();
     },
     .sound = false, .finding = "same name as entry 1", .writableEntries = 2},
    // Fields the launcher does not read: reported, not fatal.
    {.what = "wrong index and running total",
     .make = [] {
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
         return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(9)).SetCount(1).Append(Bytes(15, 0)).Trailer().Get();
     },
     .sound = true, .finding = "bytes other than 0xFF", .writableEntries = 1},
    {.what = "gap before the trailer",
     .make = [] {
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

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPackage, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
