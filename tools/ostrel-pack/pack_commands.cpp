/*
 * Implements the commands on top of the package reader and builder. List, verify and extract each
 * open their own CFileSource, run ReadPackage on it once, and work from the resulting PackageInfo.
 * List and verify print a summary, the entry table and the findings. Extract writes each
 * acceptable entry into a folder. Build hands the request to BuildPackage. Reports go to out and
 * problems to err, and the exit code comes from the success of the work and from whether any
 * finding is an error.
 */
#include "pack_commands.h"

#include <iomanip>
#include <system_error>

#include "atomic_output.h"
#include "extract_target.h"
#include "file_io.h"
#include "package_reader.h"

namespace fs = std::filesystem;

namespace ostrel_pack {
namespace {

// Starts every line written to err. Verify prints its findings to out with an empty prefix
// instead, as part of its report.
const char kPrefix[] = "ostrel-pack: ";

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

// The package read, or false after reporting why it could not be opened.
bool Load(const fs::path& package, CFileSource& source, PackageInfo& info, std::ostream& err) {
    std::string error;
    if (!source.Open(package, error)) {
        err << kPrefix << error << '\n';
        return false;
    }
    info = ReadPackage(source);
    return true;
}

void PrintSummary(const fs::path& package, const PackageInfo& info, std::ostream& out) {
    out << "package    " << PathText(package) << " (" << info.fileLength << " bytes)\n";
    // For a file that is not a PE image only the package line is printed; the findings explain the
    // rest.
    if (!info.isPe) return;
    out << "launcher   " << PeKindName(info.image.magic) << " image of " << info.image.imageEnd << " bytes";
    if (info.hasTrailer)
        out << ", trailer name \"" << EscapeName(ostrel::EntryNameOf(info.trailer.name)) << '"';
    out << '\n';
    // The certificate table is only located from the image headers; nothing about the signature is
    // checked.
    if (info.Signed())
        out << "signature  present: certificate table of " << info.image.certSize << " bytes at offset "
            << info.image.certOffset << " (not verified here)\n";
    else
        out << "signature  none\n";
    if (!info.HasArchive()) return;
    out << "archive    " << info.entries.size() << " of " << info.declaredCount << " entries from offset "
        << info.firstEntryOffset << ", trailer at offset " << info.trailerOffset;
    // Printed only for a sound layout, where the walk reached the last entry and archiveEnd marks
    // where it ends.
    if (info.Sound()) out << ", " << (info.trailerOffset - info.archiveEnd) << " padding bytes";
    out << '\n';
}

void PrintEntries(const PackageInfo& info, std::ostream& out) {
    // An empty archive prints no table, not even the heading.
    if (info.entries.empty()) return;
    // Numbered as the findings and extract name them: 1 for the first in the archive.
    out << "entry          size  name\n";
    for (const EntryInfo& entry : info.entries) {
        // Fixed widths keep the columns aligned: position 3 with size 1024 prints as four spaces
        // and "3", two spaces, then eight spaces and "1024", then two spaces and the name.
        out << std::setw(5) << entry.position << "  " << std::setw(12) << entry.size << "  "
            << EscapeName(entry.name);
        if (!entry.complete) out << "  (truncated)";
        out << '\n';
    }
}

void PrintFindings(const PackageInfo& info, std::ostream& stream, const char* prefix) {
    for (const Finding& finding : info.findings) {
        const std::string severity = SeverityName(finding.severity);
        stream << prefix << severity << ": " << finding.text << '\n';
        // The figures under the text they explain.
        if (!finding.numbers.empty())
            stream << prefix << std::string(severity.size() + 2, ' ') << finding.numbers << '\n';
    }
}

// Warnings are not counted; a single error makes verify report the layout as unsound.
size_t ErrorCount(const PackageInfo& info) {
    size_t errors = 0;
    for (const Finding& finding : info.findings)
        if (finding.severity == Severity::Error) ++errors;
    return errors;
}

bool ExtractEntry(IByteSource& source, const EntryInfo& entry, const fs::path& target, std::string& error) {
    // Each step runs only if the one before succeeded. Extract commits with
    // Durability::LeftToSystem, while build uses Durability::OnDisk.
    CAtomicOutput file;
    return file.Open(target, error) &&
           CopyRange(source, entry.dataOffset, entry.size, file, error) &&
           file.Commit(Durability::LeftToSystem, error);
}

} // namespace

int RunBuild(const BuildRequest& request, bool quiet, std::ostream* progress, std::ostream& out,
             std::ostream& err) {
    std::string error;
    // quiet drops the progress stream as well as the closing summary line.
    if (!BuildPackage(request, error, quiet ? nullptr : progress)) {
        err << kPrefix << error << '\n';
        return kExitFailed;
    }
    // The count is the number of files requested; the launcher is not one of the entries.
    if (!quiet) out << "wrote " << PathText(request.out) << " with " << request.files.size() << " entries\n";
    return kExitOk;
}

int RunList(const fs::path& package, std::ostream& out, std::ostream& err) {
    CFileSource source;
    PackageInfo info;
    if (!Load(package, source, info, err)) return kExitFailed;
    PrintSummary(package, info, out);
    PrintEntries(info, out);
    PrintFindings(info, err, kPrefix);
    // Findings alone decide the exit code: any error fails list, even though the listing itself
    // was printed.
    return info.Sound() ? kExitOk : kExitFailed;
}

int RunVerify(const fs::path& package, std::ostream& out, std::ostream& err) {
    CFileSource source;
    PackageInfo info;
    if (!Load(package, source, info, err)) return kExitFailed;
    PrintSummary(package, info, out);
    PrintEntries(info, out);
    PrintFindings(info, out, "");
    size_t errors = ErrorCount(info);
    if (errors == 0) {
        out << "layout     sound\n";
        return kExitOk;
    }
    // Singular only for exactly one: 1 prints "1 error", 2 prints "2 errors".
    out << "layout     UNSOUND: " << errors << (errors == 1 ? " error\n" : " errors\n");
    return kExitFailed;
}

int RunExtract(const fs::path& package, const fs::path& dir, std::ostream& out, std::ostream& err) {
    CFileSource source;
    PackageInfo info;
    if (!Load(package, source, info, err)) return kExitFailed;
    // Findings are printed before anything is written, so problems show even when some entries can
    // still be extracted.
    PrintFindings(info, err, kPrefix);
    if (!info.HasArchive()) return kExitFailed;
    // Which file is being read, from the open file: its name may be a link or another spelling.
    FileIdentity packageIdentity;
    // The package's identity is passed to ExtractTargetRefusal along with each target's facts,
    // which are read without following links.
    if (!source.Identity(&packageIdentity)) {
        err << kPrefix << PathText(package) << ": cannot tell which file it is; nothing extracted\n";
        return kExitFailed;
    }
    std::error_code ec;
    // The error_code form does not throw, and a folder that already exists is not an error.
    fs::create_directories(dir, ec);
    if (ec) {
        err << kPrefix << PathText(dir) << ": cannot create: " << ec.message() << '\n';
        return kExitFailed;
    }
    bool allWritten = true;
    for (const EntryInfo& entry : info.entries) {
        // A skipped entry marks the run as failed, but the loop goes on to the remaining entries.
        if (!entry.Writable()) {
            err << kPrefix << "skipped entry " << entry.position << " (\"" << EscapeName(entry.name) << "\")\n";
            allWritten = false;
            continue;
        }
        // u8path reads the stored name as UTF-8, so it becomes the same file name on Windows and
        // elsewhere.
        const fs::path target = dir / fs::u8path(entry.name);
        const std::string refusal =
            ExtractTargetRefusal(target, InspectFile(target, Links::NotFollowed, true), packageIdentity);
        if (!refusal.empty()) {
            err << kPrefix << "refused entry " << entry.position << " (\"" << entry.name << "\"): " << refusal
                << '\n';
            allWritten = false;
            continue;
        }
        std::string error;
        if (!ExtractEntry(source, entry, target, error)) {
            err << kPrefix << error << '\n';
            allWritten = false;
        } else {
            out << std::setw(12) << entry.size << "  " << entry.name << '\n';
        }
    }
    // && binds tighter than ?:, so the run succeeds only when every entry was written and the
    // package has no error findings.
    return allWritten && info.Sound() ? kExitOk : kExitFailed;
}

} // namespace ostrel_pack
