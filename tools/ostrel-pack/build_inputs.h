#pragma once
// The build's inputs as the file system has them, checked before the output is
// created: each is a file (a folder is not an entry), none is the output itself,
// which the build would otherwise read into the package that replaces it, and the
// output is no folder, which the finished package could not replace, nor a device,
// FIFO or socket, which it must not.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_facts.h"

namespace ostrel_pack {

struct InputFacts {
    std::filesystem::path path;  // as given
    FileFacts facts;
};

struct BuildInputs {
    InputFacts launcher;
    std::vector<InputFacts> files;
    std::filesystem::path out;
    FileKind outKind = FileKind::Missing;
    std::optional<FileIdentity> outIdentity;  // none when nothing is at the output's name
};

// Asks the file system. With identities, and something at the output, which file
// each one is; that opens the files on Windows, so it is asked only once their names
// are known to be plain file names (never a device such as AUX).
BuildInputs InspectBuildInputs(const std::filesystem::path& launcher, const std::vector<std::filesystem::path>& files,
                               const std::filesystem::path& out, bool identities);

// False with a one-line message for the first input that is a folder. Checked before
// the entry names: "d/" has no file name at all, and the name is not what is wrong.
bool CheckNoFolderInputs(const BuildInputs& inputs, std::string& error);

// False with a one-line message for the first input that cannot go in, or an output
// that is a folder, a device, a FIFO or a socket.
bool CheckBuildInputs(const BuildInputs& inputs, std::string& error);

// The bytes the package will have: the launcher, each entry's header and data, the
// padding and the trailer.
uint64_t PackageSize(const BuildInputs& inputs);

} // namespace ostrel_pack
