/*
 * Writes a file through a uniquely named temporary beside its target; only Commit renames it over
 * the target, so readers see either the old file or the whole new one. Open registers the
 * temporary for removal on interrupt. Write counts the bytes and reports them to the observer.
 * Commit or the destructor clears that registration, each inside a CInterruptHold scope. CopyRange
 * feeds Write from a byte source, and the failure texts name the target the user gave.
 */
#include "atomic_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "file_facts.h"
#include "interrupt_cleanup.h"
#include "new_file.h"

namespace fs = std::filesystem;

namespace ostrel_pack {
namespace {

// Names already taken are passed over; this many in a row means something else is wrong.
constexpr int kNameAttempts = 100;
// Leaves room for the suffix within the 255 characters a file name may have.
constexpr size_t kLongestKeptName = 200;

FolderState FolderStateOf(const fs::path& folder) {
    // An empty parent means the target has no folder part, so the current folder is checked.
    switch (InspectFile(folder.empty() ? fs::path(".") : folder, Links::Follow, false).kind) {
    case FileKind::Missing: return FolderState::Missing;
    case FileKind::File:
    case FileKind::Other: return FolderState::NotAFolder;
    default: return FolderState::Folder;
    }
}

} // namespace

std::string CreateFailureText(const fs::path& target, FolderState folder, const std::string& reason) {
    const std::string shown = PathText(target);
    switch (folder) {
    case FolderState::Missing: return shown + ": the folder " + PathText(target.parent_path()) + " does not exist";
    case FolderState::NotAFolder: return shown + ": " + PathText(target.parent_path()) + " is not a folder";
    case FolderState::Folder: break;
    }
    return shown + ": cannot create: " + reason;
}

std::string RenameFailureText(const fs::path& target, bool existed, const std::string& reason) {
    return PathText(target) + (existed ? ": cannot replace the existing file: "
                                       : ": cannot rename the finished file to this name: ") + reason;
}

fs::path TemporaryNameFor(const fs::path& target, uint64_t token) {
    char hex[17];
    // The token is written as 16 hex digits: token 0x1f for target out.pkg gives
    // out.pkg.000000000000001f.ostrel-pack.tmp.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
    fs::path name = target.filename();
    if (name.empty() || name.native().size() > kLongestKeptName)
        return target.parent_path() / (std::string("ostrel-pack.") + hex + ".tmp");
    name += std::string(".") + hex + ".ostrel-pack.tmp";
    return target.parent_path() / name;
}

CAtomicOutput::~CAtomicOutput() {
    if (m_temp.empty()) return;
    m_file.Close();
    CInterruptHold hold;
    std::error_code ec;
    fs::remove(m_temp, ec);
    SetFileToRemoveOnInterrupt({});
}

bool CAtomicOutput::Open(const fs::path& target, std::string& error) {
    m_target = target;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path temp = TemporaryNameFor(target, UniqueToken());
        int code = 0;
        {
            CInterruptHold hold;
            if (m_file.CreateNew(temp)) {
                SetFileToRemoveOnInterrupt(temp);
                m_temp = temp;
                return true;
            }
            // errno is read at once, before later calls can overwrite it.
            code = errno;
        }
        // Only a name clash retries, with a fresh token; any other failure ends Open with a reason
        // about the target and its folder.
        if (code != EEXIST) {
            error = CreateFailureText(target, FolderStateOf(target.parent_path()), std::strerror(code));
            return false;
        }
    }
    error = PathText(target) + ": cannot create a temporary file beside it: every name tried is taken";
    return false;
}

bool CAtomicOutput::Write(const void* buffer, size_t n, std::string& error) {
    if (!m_file.Write(buffer, n)) {
        error = DescribeFileError(m_target, "cannot write");
        return false;
    }
    m_written += n;
    if (m_onWrite) m_onWrite(m_written);
    return true;
}

bool CAtomicOutput::Commit(Durability durability, std::string& error) {
    // The flush runs only for OnDisk. The close always runs, and a failing close also counts as a
    // write failure.
    if ((durability == Durability::OnDisk && !m_file.FlushToDisk()) || !m_file.Close()) {
        error = DescribeFileError(m_target, "cannot write");
        return false;
    }
    std::string reason;
    bool renamed = false;
    {
        CInterruptHold hold;
        renamed = RenameOver(m_temp, m_target, reason);
        if (renamed) {
            SetFileToRemoveOnInterrupt({});
            // m_temp is cleared in the same hold as the rename. After that, neither the destructor
            // nor an interrupt removes the file that now carries the target's name.
            m_temp.clear();
        }
    }
    if (!renamed) {
        // Links are not followed, because a link at the target is itself something being replaced.
        bool existed = InspectFile(m_target, Links::NotFollowed, false).kind != FileKind::Missing;
        error = RenameFailureText(m_target, existed, reason);
        return false;
    }
    // The folder is flushed as well, so the new name is written out along with the data.
    if (durability == Durability::OnDisk) FlushFolderToDisk(m_target.parent_path());
    return true;
}

bool CopyRange(IByteSource& source, uint64_t offset, uint64_t n, CAtomicOutput& out, std::string& error) {
    // Large enough that the copy runs at disk speed, no larger than the range (small
    // entries are many); never sized by the package alone.
    constexpr uint64_t kChunk = 1 << 20;
    // The buffer is min(n, 1 MiB): n = 2.5 MiB copies 1 MiB, 1 MiB, then 0.5 MiB. When n = 0
    // nothing is allocated and the function returns true.
    std::vector<uint8_t> buffer(static_cast<size_t>(n < kChunk ? n : kChunk));
    while (n > 0) {
        size_t part = n < kChunk ? static_cast<size_t>(n) : static_cast<size_t>(kChunk);
        // A failed read is reported with the offset it started at; the bytes already written stay
        // in the uncommitted temporary.
        if (!source.ReadAt(offset, buffer.data(), part)) {
            error = "read failed at offset " + std::to_string(offset);
            return false;
        }
        if (!out.Write(buffer.data(), part, error)) return false;
        offset += part;
        n -= part;
    }
    return true;
}

} // namespace ostrel_pack
