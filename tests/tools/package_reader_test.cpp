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
    {"text file", [] { return Bytes(5000, 'x'); }, false, "not a launcher: no MZ header", 0},
    {"PE offset negative",
     [] {
         Bytes b = MakeFakePe();
         b[63] = 0x80;
         return b;
     },
     false, "no PE header", 0},
    {"plain launcher", [] { return MakeFakePe(); }, false, "nothing is appended", 0},
    {"few bytes appended", [] { return CPackageBytes(MakeFakePe()).Append(Filled(100)).Get(); }, false,
     "too few for a trailer", 0},
    {"trailer offset 0",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(0).Get(); }, false,
     "first-entry offset is 0", 0},
    {"trailer offset beyond the trailer",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(1u << 30).Get(); }, false,
     "lies outside the archive", 0},
    {"trailer offset inside the image",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(1).Trailer(100).Get(); }, false,
     "lies outside the archive", 0},
    {"certificate table not at the end",
     [] {
         Bytes b = CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Finish().Append(Bytes(600)).Get();
         pack_test::SetCertificateEntry(b, static_cast<uint32_t>(b.size() - 600), 500);
         return b;
     },
     false, "does not end at the end of the file", 0},
    {"cut off: trailer lost",
     [] {
         CPackageBytes p(MakeFakePe());
         p.Entry("a.txt", Filled(10)).Entry("b.txt", Bytes(3000, 0xEE)).Finish();
         return p.Truncate(p.Get().size() - 1000).Get();
     },
     false, "lies outside the archive", 0},
    {"entry data truncated",
     [] {
         return CPackageBytes(MakeFakePe())
             .Entry("a.txt", Filled(10))
             .RawEntry(Header(2, 3, 5000, "b.txt"), Filled(100))
             .SetCount(2)
             .Trailer()
             .Get();
     },
     false, "runs past the trailer", 1},
    {"huge size",
     [] {
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 2, 1ull << 63, "a.txt"), Filled(10))
             .Trailer()
             .Get();
     },
     false, "size 9223372036854775808 runs past the trailer", 0},
    {"largest size",
     [] {
         return CPackageBytes(MakeFakePe()).RawEntry(Header(1, 2, ~0ull, "a.txt"), Filled(10)).Trailer().Get();
     },
     false, "runs past the trailer", 0},
    {"count larger than the entries",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).SetCount(3).Trailer().Get(); }, false,
     "runs into the trailer", 1},
    {"count smaller in a later header",
     [] {
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(3, 2, 10, "a.txt"), Filled(10))
             .RawEntry(Header(1, 3, 10, "b.txt"), Filled(10))
             .RawEntry(Header(3, 4, 10, "c.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     false, "ends the archive early", 1},
    {"count differs in a later header",
     [] {
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 2, 10, "a.txt"), Filled(10))
             .RawEntry(Header(7, 3, 10, "b.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     false, "differs from the first entry's 2", 2},
    {"parent folder name",
     [] { return CPackageBytes(MakeFakePe()).Entry("..\\evil.txt", Filled(10)).Entry("ok.txt", Filled(3)).Finish().Get(); },
     false, "contains a path separator; never extracted", 1},
    {"absolute name",
     [] { return CPackageBytes(MakeFakePe()).Entry("C:\\Windows\\evil.dll", Filled(10)).Finish().Get(); }, false,
     "contains ':'", 0},
    {"slash name", [] { return CPackageBytes(MakeFakePe()).Entry("/etc/passwd", Filled(10)).Finish().Get(); },
     false, "path separator", 0},
    {"dot dot", [] { return CPackageBytes(MakeFakePe()).Entry("..", Filled(10)).Finish().Get(); }, false,
     "is \".\" or \"..\"", 0},
    {"device name", [] { return CPackageBytes(MakeFakePe()).Entry("NUL.txt", Filled(10)).Finish().Get(); },
     false, "device name", 0},
    {"empty name", [] { return CPackageBytes(MakeFakePe()).Entry("", Filled(10)).Finish().Get(); }, false,
     "is empty", 0},
    {"name without NUL",
     [] {
         ostrel::UnPackFileHeader h = Header(1, 2, 10, "");
         std::fill(std::begin(h.name), std::end(h.name), 'a');
         return CPackageBytes(MakeFakePe()).RawEntry(h, Filled(10)).Padding().Trailer().Get();
     },
     false, "has no NUL within 260 bytes", 0},
    {"duplicate name",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(10)).Entry("A.TXT", Filled(3)).Finish().Get(); },
     false, "same name as entry 1", 2},
    // Fields the launcher does not read: reported, not fatal.
    {"wrong index and running total",
     [] {
         return CPackageBytes(MakeFakePe())
             .RawEntry(Header(2, 9, 10, "a.txt"), Filled(10))
             .RawEntry(Header(2, 3, 10, "b.txt"), Filled(10))
             .Padding()
             .Trailer()
             .Get();
     },
     true, "running total 10, expected 20", 2},
    {"padding not 0xFF",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(9)).SetCount(1).Append(Bytes(15, 0)).Trailer().Get(); },
     true, "bytes other than 0xFF", 1},
    {"gap before the trailer",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(8)).SetCount(1).Append(Bytes(32, 0xFF)).Trailer().Get(); },
     true, "32 bytes lie between the last entry and the trailer", 1},
    {"count 0", [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(4)).SetCount(0).Trailer().Get(); },
     true, "holds no entries (count 0)", 0},
    {"length not aligned for signing",
     [] { return CPackageBytes(MakeFakePe()).Entry("a.txt", Filled(5)).SetCount(1).Trailer().Get(); }, true,
     "not a multiple of 8", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPackage, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
