#include "extract_target.h"

#include "file_io.h"

namespace ostrel_pack {

std::string ExtractTargetRefusal(const std::filesystem::path& target, const FileFacts& facts,
                                 const FileIdentity& package) {
    // By identity: another spelling of the folder or a hard link is the package too.
    if (facts.identity == package)
        return PathText(target) + " is the package being read; extract it into another folder";
    if (facts.kind == FileKind::Other)
        return PathText(target) + " is a device, FIFO or socket, which extract never replaces";
    return {};
}

} // namespace ostrel_pack
