#pragma once
// What the operating system must do for a file that replaces another: create it
// only where no file is (so a name that happens to be taken is never overwritten),
// and put its bytes on disk before it takes the other's name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace ostrel_pack {

// A stream for writing a file that did not exist; nullptr with errno set (EEXIST
// when the name is taken). On Windows the file may be deleted while open, so the
// interrupt handler can remove it.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Gives the file at from the name to, replacing what is there (a file or a link);
// false with the system's own words for why not.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason);

// Writes the stream's buffer and has the system put the file's data on disk.
bool FlushToDisk(std::FILE* file);

// Has the system record the entries of a folder (a rename in it) on disk; best
// effort, where the system offers it.
void FlushFolderToDisk(const std::filesystem::path& folder);

// A number unlikely to repeat, in this process or another, for temporary names.
uint64_t UniqueToken();

} // namespace ostrel_pack
