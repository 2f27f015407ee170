/*
 * Builds a package in one pass after checking everything it can beforehand. It refuses folder
 * inputs, checks the launcher's entry name and every file's entry name, refuses names that fold to
 * the same key, and checks the inputs against the output. It then requires the launcher to be an
 * unsigned PE image with nothing appended. Only then does it open a CAtomicOutput and stream into
 * it the launcher, each file as a header followed by its data, the padding and the trailer, and
 * commit with Durability::OnDisk. A progress line follows every write through the OnWrite
 * callback.
 */
#include "package_builder.h"

#include <unordered_map>

#include "atomic_output.h"
#include "build_inputs.h"
#include "build_progress.h"
#include "file_io.h"
#include "package_format.h"
#include "package_reader.h"
#include "pe_image.h"

namespace fs = std::filesystem;

namespace ostrel_pack {
namespace {

// The header is encoded into a fixed buffer of kHeaderBytes and written in one call.
bool WriteHeader(CAtomicOutput& out, const ostrel::UnPackFileHeader& header, std::string& error) {
    uint8_t raw[ostrel::kHeaderBytes];
    ostrel::EncodeHeader(header, raw);
    return out.Write(raw, sizeof raw, error);
}

// A file as given on the command line, paired with the entry name it will have in the archive.
struct Entry {
    fs::path path;
    std::string name;
};

// Names of all files, checked before anything is written. One set of folded names,
// so that many entries cost no more than reading them.
bool CollectEntries(const std::vector<fs::path>& files, std::vector<Entry>& entries, std::string& error) {
    // Maps each folded name to the index of its first file, so a collision can name both the
    // earlier file and the later one.
    std::unordered_map<std::string, size_t> folded;  // folded name -> index in entries
    folded.reserve(files.size());
    for (const fs::path& file : files) {
        Entry entry{file, {}};
        if (!EntryNameForFile(file, entry.name, error)) return false;
        // Windows file names ignore case: the second would overwrite the first.
        auto inserted = folded.emplace(ostrel::FoldedEntryName(entry.name), entries.size());
        if (!inserted.second) {
            const Entry& earlier = entries[inserted.first->second];
            error = RepeatedNameText(earlier.path, earlier.name, file, entry.name);
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

} // namespace

bool EntryNameForFile(const fs::path& file, std::string& name, std::string& error) {
    // Only the last path component is used, so "a/x.bin" and "b/x.bin" both become "x.bin" and
    // collide in CollectEntries.
    name = PathText(file.filename());
    ostrel::NameCheck check = ostrel::CheckEntryName(name);
    if (check == ostrel::NameCheck::Ok) return true;
    error = PathText(file) + ": entry name \"" + EscapeName(name) + "\" " + ostrel::DescribeNameCheck(check);
    return false;
}

std::string RepeatedNameText(const fs::path& earlier, const std::string& earlierName, const fs::path& later,
                             const std::string& laterName) {
    // Three cases: the same path given twice, two paths that give the same name, and names that
    // differ only in case.
    if (earlier == later) return PathText(later) + ": given twice";
    std::string both = PathText(earlier) + " and " + PathText(later);
    if (earlierName == laterName) return both + ": both would be the entry \"" + laterName + "\"";
    return both + ": entry names \"" + earlierName + "\" and \"" + laterName +
           "\" differ only in case, so Windows takes them for one file";
}

bool CheckLauncherImage(IByteSource& launcher, std::string& error) {
    PeImageInfo image;
    std::string reason;
    if (!ReadPeImage(launcher, image, reason)) {
        error = "not a PE image (" + reason + ")";
        return false;
    }
    // Any nonzero certificate field counts as signed, even a size of 0 at a nonzero offset.
    if (image.certSize != 0 || image.certOffset != 0) {
        error = "already signed; build from the unsigned launcher and sign the package afterwards";
        return false;
    }
    uint64_t appended = launcher.Length() - image.imageEnd;
    if (appended == 0) return true;
    // The trailing bytes are parsed as a package only to choose between the two error messages.
    PackageInfo existing = ReadPackage(launcher);
    if (existing.HasArchive())
        error = "already carries an archive (" + std::to_string(existing.entries.size()) +
                " entries); build from the plain launcher";
    else
        error = "carries " + std::to_string(appended) + " bytes appended behind its image; build from the plain launcher";
    return false;
}

bool BuildPackage(const BuildRequest& request, std::string& error, std::ostream* progress) {
    BuildInputs inputs = InspectBuildInputs(request.launcher, request.files, request.out, false);
    if (!CheckNoFolderInputs(inputs, error)) return false;
    std::string launcherName;
    // The launcher's own name must pass the same check as an entry name, because it is stored in
    // the trailer.
    if (!EntryNameForFile(request.launcher, launcherName, error)) return false;
    std::vector<Entry> entries;
    if (!CollectEntries(request.files, entries, error)) return false;
    // Something is at the output and which file it is was not told without opening
    // it (Windows): asked now, of the output and every input.
    if (inputs.outKind != FileKind::Missing && !inputs.outIdentity)
        inputs = InspectBuildInputs(request.launcher, request.files, request.out, true);
    if (!CheckBuildInputs(inputs, error)) return false;

    // The inputs' kinds are known from the inspection: each is opened once, by name.
    CFileSource launcher;
    if (!launcher.Open(request.launcher, error, inputs.launcher.facts.kind == FileKind::File)) return false;
    if (!CheckLauncherImage(launcher, error)) {
        // The launcher's path is put in front of the reason so the one-line message says which
        // file was refused.
        error = PathText(request.launcher) + ": " + error;
        return false;
    }

    CAtomicOutput out;
    if (!out.Open(request.out, error)) return false;
    // The expected total comes from the inspected sizes; each write reports the bytes written so
    // far to the line.
    CProgressLine progressLine(progress, PackageSize(inputs));
    out.OnWrite([&progressLine](uint64_t written) { progressLine.Update(written); });
    // CheckLauncherImage refused anything appended, so the launcher's whole length is its image
    // and the first entry header starts right after it.
    uint64_t imageSize = launcher.Length();
    if (!CopyRange(launcher, 0, imageSize, out, error)) return false;

    uint64_t runningTotal = 0;
    uint32_t count = static_cast<uint32_t>(entries.size());
    for (uint32_t i = 0; i < count; ++i) {
        CFileSource file;
        if (!file.Open(entries[i].path, error, inputs.files[i].facts.kind == FileKind::File)) return false;
        // The running total includes the current file: sizes 10 and 20 give totals 10 and 30,
        // which the reader recomputes and compares.
        runningTotal += file.Length();
        ostrel::UnPackFileHeader header = ostrel::MakeEntryHeader(
            count, i + ostrel::kFirstEntryIndex, file.Length(), runningTotal, entries[i].name);
        if (!WriteHeader(out, header, error)) return false;
        if (!CopyRange(file, 0, file.Length(), out, error)) {
            error = PathText(entries[i].path) + ": " + error;
            return false;
        }
    }

    // The end of the last entry's data, for example an image of 4096 bytes with two entries of 30
    // bytes in total gives 4096 + 2 * kHeaderBytes + 30.
    uint64_t archiveEnd = imageSize + uint64_t{count} * ostrel::kHeaderBytes + runningTotal;
    // The padding length comes from PaddingBefore for that offset, and every padding byte is
    // kPaddingByte.
    std::string padding(ostrel::PaddingBefore(archiveEnd), static_cast<char>(ostrel::kPaddingByte));
    if (!out.Write(padding.data(), padding.size(), error)) return false;
    // imageSize is where the first entry header starts; the reader takes the first-entry offset
    // from the trailer's size field.
    if (!WriteHeader(out, ostrel::MakeTrailer(imageSize, launcherName), error)) return false;
    // Every earlier return skips Commit, so a failed build never commits its output.
    if (!out.Commit(Durability::OnDisk, error)) return false;
    // The progress line is finished only after a successful commit.
    progressLine.Finish();
    return true;
}

} // namespace ostrel_pack
