#pragma once
// A file written whole or not at all: created under a unique temporary name beside
// its target (so the final rename stays on one volume) and renamed over the target
// only on Commit. Failures and interruptions remove the temporary file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "byte_source.h"
#include "file_io.h"

namespace ostrel_pack {

enum class Durability {
    OnDisk,         // the data reach the disk before the rename (a package)
    LeftToSystem,   // the system writes them when it will (extracted copies)
};

class CAtomicOutput {
public:
    CAtomicOutput() = default;
    ~CAtomicOutput();  // removes the temporary file unless committed
    CAtomicOutput(const CAtomicOutput&) = delete;
    CAtomicOutput& operator=(const CAtomicOutput&) = delete;
    bool Open(const std::filesystem::path& target, std::string& error);
    bool Write(const void* buffer, size_t n, std::string& error);
    bool Commit(Durability durability, std::string& error);
    // Called after each write with the bytes written so far.
    void OnWrite(std::function<void(uint64_t written)> observer) { m_onWrite = std::move(observer); }
private:
    CFile m_file;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;  // empty once committed or removed
    uint64_t m_written = 0;
    std::function<void(uint64_t)> m_onWrite;
};

// The temporary name for a target: "<name>.<token>.ostrel-pack.tmp" in its folder,
// or "ostrel-pack.<token>.tmp" when the name is too long to carry.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target, uint64_t token);

// What the folder the target goes into is, when its file cannot be created there.
enum class FolderState { Folder, Missing, NotAFolder };

// Why the target cannot be written, named as the user gave it (the temporary name
// is the tool's own business): the folder when that is what is missing, otherwise
// the system's reason.
std::string CreateFailureText(const std::filesystem::path& target, FolderState folder, const std::string& reason);
// Why the finished file did not get the target's name; existed: something was
// there to replace.
std::string RenameFailureText(const std::filesystem::path& target, bool existed, const std::string& reason);

// Copies n bytes from source at offset into out through a bounded buffer.
bool CopyRange(IByteSource& source, uint64_t offset, uint64_t n, CAtomicOutput& out, std::string& error);

} // namespace ostrel_pack
