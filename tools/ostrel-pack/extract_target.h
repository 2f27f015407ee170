#pragma once
// Where extract may put an entry. The finished file is renamed over whatever has the
// entry's name in the folder: nothing, a file or a link (replaced, not followed) may
// be there, never a device, FIFO or socket, and never the package being read, which
// an entry named like it, extracted into the package's own folder, would replace.
#include <filesystem>
#include <string>

#include "file_facts.h"

namespace ostrel_pack {

// Empty when the entry may go to target; otherwise why not, for a line that names
// the entry. facts: of the target's name itself (links not followed), with its
// identity; package: the identity of the open package, not of its name.
std::string ExtractTargetRefusal(const std::filesystem::path& target, const FileFacts& facts,
                                 const FileIdentity& package);

} // namespace ostrel_pack
