#pragma once
// What the file system says about a name before the build touches it: what kind of
// thing is there, how large it is and which file it is, so that two names for one
// file (a link, "./x", another spelling of the folder) are known as one.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace ostrel_pack {

enum class FileKind {
    File,
    Folder,
    Missing,
    Other,     // a device, pipe or socket
    Link,      // a symbolic link itself, when not followed (Linux; Windows gives a link its own attributes' kind)
    Unknown,   // the system would not say (no access); opening it will tell why
};

// Same device and inode on Linux, same volume and file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

struct FileFacts {
    FileKind kind = FileKind::Unknown;
    uint64_t size = 0;                     // for FileKind::File
    std::optional<FileIdentity> identity;  // see InspectFile
};

enum class Links {
    Follow,      // facts of the file a link leads to (what reading it gets)
    NotFollowed, // facts of the link itself (what renaming over the name replaces)
};

// Never fails: what the system would not tell is FileKind::Unknown. Linux gives the
// identity with every answer; Windows only when asked, by opening the file.
FileFacts InspectFile(const std::filesystem::path& path, Links links, bool wantIdentity);

} // namespace ostrel_pack
