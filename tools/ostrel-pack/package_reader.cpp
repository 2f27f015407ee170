/*
 * Reads a package the way the launcher does and records every problem instead of stopping at the
 * first. ReadPackage runs the steps in order: the PE image, then the trailer in front of any
 * certificate table, then the walk of entry headers from the first-entry offset up to the trailer,
 * then the padding, duplicate-name and length checks. Each step fills offsets in PackageInfo that
 * later steps depend on (trailerOffset, firstEntryOffset, archiveEnd), and a step that cannot go
 * on returns what was learned so far. Problems are added to info.findings through CFindings, and
 * any error makes Sound false.
 */
#include "package_reader.h"

#include <cstdio>
#include <map>

namespace ostrel_pack {
namespace {

using ostrel::kHeaderBytes;

// Appends to the caller's list. CutShort records an error with fixed text and keeps the figures
// separate, and PrintFindings puts them on a line of their own.
class CFindings {
public:
    explicit CFindings(std::vector<Finding>& list) : m_list(list) {}
    void Error(std::string text) { m_list.push_back({Severity::Error, std::move(text)}); }
    void Warning(std::string text) { m_list.push_back({Severity::Warning, std::move(text)}); }
    void CutShort(std::string numbers) { m_list.push_back({Severity::Error, kCutShortText, std::move(numbers)}); }
private:
    std::vector<Finding>& m_list;
};

std::string Num(uint64_t value) { return std::to_string(value); }

// "N bytes", and for large N also in binary units, so a size read from garbage
// (say 18446744073709551615) is seen for what it is at a glance.
std::string SizeText(uint64_t value) {
    // Below 10 KiB only the count is given: 10239 gives "10239 bytes", 10240 gives "10240 bytes
    // (10.0 KiB)". The loop stops at EiB, so the largest uint64 value shows as "(16.0 EiB)".
    std::string text = Num(value) + (value == 1 ? " byte" : " bytes");
    if (value < 10 * 1024) return text;
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double scaled = static_cast<double>(value) / 1024;
    size_t unit = 0;
    while (scaled >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        scaled /= 1024;
        ++unit;
    }
    char figure[32];
    std::snprintf(figure, sizeof figure, " (%.1f %s)", scaled, kUnits[unit]);
    return text + figure;
}

std::string FileHas(const PackageInfo& info) { return "; the file has " + SizeText(info.fileLength); }

std::string EntryLabel(const EntryInfo& entry) {
    return "entry " + Num(entry.position) + " (\"" + EscapeName(entry.name) + "\")";
}

// Locates the trailer; false when there is no archive to walk.
bool ReadTrailer(IByteSource& source, PackageInfo& info, CFindings& findings) {
    const PeImageInfo& image = info.image;
    // Computed in 64 bits, so offset plus size cannot wrap.
    const uint64_t certEnd = uint64_t{image.certOffset} + image.certSize;
    if (image.certSize > 0 && certEnd > info.fileLength) {
        findings.CutShort("the certificate table of " + SizeText(image.certSize) + " at offset " +
                          Num(image.certOffset) + " ends at offset " + Num(certEnd) + FileHas(info));
        return false;
    }
    // The launcher looks for the trailer directly in front of the certificate table, so a table
    // that does not end at the end of the file hides it.
    if (image.certSize > 0 && certEnd != info.fileLength) {
        findings.Error("the certificate table (" + Num(image.certSize) + " bytes at offset " +
                       Num(image.certOffset) + ") does not end at the end of the file, so the "
                       "launcher does not find the trailer in front of it");
        return false;
    }
    // Where appended data ends: the start of the certificate table, or the file length when
    // unsigned.
    uint64_t dataEnd = info.fileLength - image.certSize;
    if (dataEnd <= image.imageEnd) {
        findings.Error("no archive: nothing is appended to the launcher image");
        return false;
    }
    // The trailer either does not fit at all or would begin inside the image; either way too few
    // bytes were appended.
    if (!ostrel::TrailerOffset(info.fileLength, image.certSize, info.trailerOffset) ||
        info.trailerOffset < image.imageEnd) {
        findings.CutShort(SizeText(dataEnd - image.imageEnd) + " follow the launcher image (which ends at offset " +
                          Num(image.imageEnd) + "), too few for the " + Num(kHeaderBytes) + "-byte trailer" +
                          FileHas(info));
        return false;
    }
    uint8_t raw[kHeaderBytes];
    if (!source.ReadAt(info.trailerOffset, raw, sizeof raw)) {
        findings.Error("cannot read the trailer at offset " + Num(info.trailerOffset));
        return false;
    }
    info.hasTrailer = true;
    info.trailer = ostrel::DecodeHeader(raw);
    const ostrel::UnPackFileHeader& trailer = info.trailer;
    // These fields are not used by the walk, so mismatches are only warnings.
    if (trailer.count != 0 || trailer.index != 1)
        findings.Warning("trailer count/index are " + Num(trailer.count) + "/" + Num(trailer.index) +
                         ", expected 0/1");
    if (trailer.runningTotal != trailer.size)
        findings.Warning("trailer running total " + Num(trailer.runningTotal) + " differs from its size " +
                         Num(trailer.size));
    ostrel::NameCheck nameCheck = ostrel::CheckEntryNameField(trailer.name);
    if (nameCheck != ostrel::NameCheck::Ok)
        findings.Warning("trailer name \"" + EscapeName(ostrel::EntryNameOf(trailer.name)) + "\" " +
                         ostrel::DescribeNameCheck(nameCheck));

    // The trailer's size field holds the first entry's offset, as the builder writes it from the
    // image size.
    uint64_t first = trailer.size;
    if (first == 0) {
        findings.CutShort("the trailer at offset " + Num(info.trailerOffset) +
                          " gives 0 as the first entry's offset, so no archive is found" + FileHas(info));
        return false;
    }
    if (first > info.trailerOffset) {
        findings.CutShort("the trailer at offset " + Num(info.trailerOffset) + " gives " + Num(first) +
                          " as the first entry's offset, behind the trailer itself" + FileHas(info));
        return false;
    }
    // After the checks above, firstEntryOffset lies between imageEnd and trailerOffset, which the
    // walk relies on.
    if (first < image.imageEnd) {
        findings.Error("the trailer's first-entry offset " + Num(first) + " lies outside the archive (" +
                       Num(image.imageEnd) + " to " + Num(info.trailerOffset) + ")");
        return false;
    }
    info.firstEntryOffset = first;
    return true;
}

// Walks the entries as the launcher does; true when it reached the declared end.
bool WalkEntries(IByteSource& source, PackageInfo& info, CFindings& findings) {
    // pos never passes trailerOffset: it starts at the first-entry offset, which was checked
    // against the trailer, and each step moves only by a size no larger than the room in front of
    // the trailer, so the subtraction below cannot wrap.
    uint64_t pos = info.firstEntryOffset;
    uint64_t runningTotal = 0;
    info.archiveEnd = pos;
    for (uint32_t i = 0;; ++i) {
        if (info.trailerOffset - pos < kHeaderBytes) {
            // Exactly at the trailer before any entry means an empty archive; only a warning.
            if (i == 0 && pos == info.trailerOffset) {
                findings.Warning("the archive holds no entries");
                return true;
            }
            findings.CutShort("entry " + Num(i + 1) + " of the " + Num(info.declaredCount) +
                              " the first entry announces: its " + Num(kHeaderBytes) + "-byte header at offset " +
                              Num(pos) + " runs into the trailer at offset " + Num(info.trailerOffset) +
                              FileHas(info));
            return false;
        }
        uint8_t raw[kHeaderBytes];
        if (!source.ReadAt(pos, raw, sizeof raw)) {
            findings.Error("cannot read entry " + Num(i + 1) + " at offset " + Num(pos));
            return false;
        }
        ostrel::UnPackFileHeader header = ostrel::DecodeHeader(raw);
        // The first header's count is the declared count that later headers are compared with.
        if (i == 0) info.declaredCount = header.count;
        // The walk ends at the current header's count. A later header with a smaller count stops
        // it early and is an error.
        if (i >= header.count) {
            if (i == 0) {
                findings.Warning("the archive holds no entries (count 0)");
                return true;
            }
            findings.Error("entry " + Num(i + 1) + ": count " + Num(header.count) +
                           " ends the archive early (the first entry says " + Num(info.declaredCount) + ")");
            return false;
        }
        EntryInfo entry;
        entry.position = i + 1;
        entry.index = header.index;
        entry.headerOffset = pos;
        entry.dataOffset = pos + kHeaderBytes;
        entry.size = header.size;
        entry.name = ostrel::EntryNameOf(header.name);
        entry.nameCheck = ostrel::CheckEntryNameField(header.name);
        // A differing count is reported, but the walk goes on and uses this header's count at the
        // checks above and below.
        if (header.count != info.declaredCount)
            findings.Error(EntryLabel(entry) + ": count " + Num(header.count) + " differs from the first entry's " +
                           Num(info.declaredCount));
        if (entry.nameCheck != ostrel::NameCheck::Ok)
            findings.Error(EntryLabel(entry) + ": name " + ostrel::DescribeNameCheck(entry.nameCheck) +
                           "; never extracted");
        if (header.index != i + ostrel::kFirstEntryIndex)
            findings.Warning(EntryLabel(entry) + ": index field " + Num(header.index) + ", expected " +
                             Num(i + ostrel::kFirstEntryIndex));
        uint64_t room = info.trailerOffset - entry.dataOffset;
        // A truncated entry is still recorded, with complete false, so list shows it, and the walk
        // then stops.
        entry.complete = entry.size <= room;
        info.entries.push_back(entry);
        if (!entry.complete) {
            findings.CutShort(EntryLabel(entry) + " holds " + SizeText(entry.size) + " from offset " +
                              Num(entry.dataOffset) + ", but only " + SizeText(room) +
                              " lie in front of the trailer at offset " + Num(info.trailerOffset) + FileHas(info));
            return false;
        }
        runningTotal += entry.size;
        // The running total is only compared; a wrong value is a warning and does not change where
        // the next header is read.
        if (header.runningTotal != runningTotal)
            findings.Warning(EntryLabel(entry) + ": running total " + Num(header.runningTotal) + ", expected " +
                             Num(runningTotal));
        pos = entry.dataOffset + entry.size;
        info.archiveEnd = pos;
        // With count 3 the walk returns after the entry at i = 2, the third.
        if (i + 1 == header.count) return true;
    }
}

void CheckPadding(IByteSource& source, const PackageInfo& info, CFindings& findings) {
    // A gap of at least kTrailerAlignment is reported without reading it, so the gap read below
    // always fits the buffer.
    uint64_t gap = info.trailerOffset - info.archiveEnd;
    if (gap >= ostrel::kTrailerAlignment) {
        findings.Warning(Num(gap) + " bytes lie between the last entry and the trailer (padding is at most " +
                         Num(ostrel::kTrailerAlignment - 1) + ")");
        return;
    }
    uint8_t bytes[ostrel::kTrailerAlignment];
    // If the gap cannot be read, the padding goes unchecked and nothing is reported.
    if (!source.ReadAt(info.archiveEnd, bytes, static_cast<size_t>(gap))) return;
    for (uint64_t i = 0; i < gap; ++i) {
        if (bytes[i] != ostrel::kPaddingByte) {
            findings.Warning("the padding in front of the trailer holds bytes other than 0xFF");
            return;
        }
    }
}

void CheckDuplicates(const PackageInfo& info, CFindings& findings) {
    // A set, so that a package of many tiny entries cannot make this quadratic.
    std::map<std::string, uint32_t> seen;
    for (const EntryInfo& entry : info.entries) {
        auto inserted = seen.emplace(ostrel::FoldedEntryName(entry.name), entry.position);
        if (!inserted.second)
            findings.Error(EntryLabel(entry) + ": same name as entry " + Num(inserted.first->second) +
                           "; the launcher would overwrite it");
    }
}

} // namespace

std::string EscapeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Only printable ASCII other than backslash and quote is kept; each other byte becomes \x
        // and two hex digits, so a tab becomes "\x09" and a quote "\x22".
        if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// Sound means no finding has error severity; warnings do not count.
bool PackageInfo::Sound() const {
    for (const Finding& finding : findings)
        if (finding.severity == Severity::Error) return false;
    return true;
}

PackageInfo ReadPackage(IByteSource& source) {
    PackageInfo info;
    info.fileLength = source.Length();
    CFindings findings(info.findings);
    std::string peError;
    info.isPe = ReadPeImage(source, info.image, peError);
    // Headers that reach past the end mean the file was cut short, which is reported apart from a
    // file that is not a PE image at all.
    if (!info.isPe && info.image.pastEndOfFile) {
        findings.CutShort("the launcher image's headers and sections reach offset " + Num(info.image.imageEnd) +
                          FileHas(info));
        return info;
    }
    if (!info.isPe) {
        findings.Error("not a launcher: " + peError);
        return info;
    }
    if (!ReadTrailer(source, info, findings)) return info;
    // Padding is checked only when the walk reached the declared end, because only then does
    // archiveEnd mark the end of the last entry.
    if (WalkEntries(source, info, findings)) CheckPadding(source, info, findings);
    // Duplicates are checked on whatever entries were collected, even when the walk stopped early.
    CheckDuplicates(info, findings);
    // Only unsigned files get this warning; in a signed file the certificate table follows the
    // trailer.
    if (!info.Signed() && info.fileLength % 8 != 0)
        findings.Warning("the file length is not a multiple of 8: signing would put alignment bytes "
                         "between the trailer and the certificate table, where the launcher does not "
                         "expect them");
    return info;
}

} // namespace ostrel_pack
