#pragma once
// The four commands of ostrel-pack; each returns the process exit code and writes
// its report to out and its problems to err.
#include <filesystem>
#include <ostream>

#include "command_line.h"

namespace ostrel_pack {

// progress: where a long build shows how far it got (stderr on a terminal), or null.
int RunBuild(const BuildRequest& request, bool quiet, std::ostream* progress, std::ostream& out, std::ostream& err);
int RunList(const std::filesystem::path& package, std::ostream& out, std::ostream& err);
int RunVerify(const std::filesystem::path& package, std::ostream& out, std::ostream& err);
int RunExtract(const std::filesystem::path& package, const std::filesystem::path& dir,
               std::ostream& out, std::ostream& err);

} // namespace ostrel_pack
