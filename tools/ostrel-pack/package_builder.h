#pragma once
// Writes a package: the launcher image, the entries in the given order, 0xFF
// padding and the trailer. Refuses what the launcher could not read back.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "byte_source.h"

namespace ostrel_pack {

struct BuildRequest {
    std::filesystem::path launcher;
    std::filesystem::path out;
    std::vector<std::filesystem::path> files;  // archive order; entry name = file name
};

// False with a one-line message when refused or failed; the output is then not
// created (an existing file of that name stays as it was). With a progress stream
// a long build keeps a progress line there.
bool BuildPackage(const BuildRequest& request, std::string& error, std::ostream* progress = nullptr);

// The launcher may carry no signature and nothing behind its image; false with the
// reason otherwise.
bool CheckLauncherImage(IByteSource& launcher, std::string& error);

// The entry name for a file, or false with the reason.
bool EntryNameForFile(const std::filesystem::path& file, std::string& name, std::string& error);

// Why two files cannot both go in: their entry names are one name to Windows.
std::string RepeatedNameText(const std::filesystem::path& earlier, const std::string& earlierName,
                             const std::filesystem::path& later, const std::string& laterName);

} // namespace ostrel_pack
