#pragma once
// The command line of ostrel-pack, parsed without touching any file.
#include <filesystem>
#include <string>
#include <vector>

#include "package_builder.h"

namespace ostrel_pack {

enum class Command { Help, Version, Build, List, Verify, Extract };

struct CommandLine {
    Command command = Command::Help;
    BuildRequest build;                 // Build
    bool quiet = false;                 // Build: nothing but problems
    std::filesystem::path package;      // List, Verify, Extract
    std::filesystem::path dir = ".";    // Extract
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // refused input, unsound package, failed file operation
constexpr int kExitUsage = 2;    // the command line itself is wrong

// args without the program name, UTF-8. False with a one-line message on a usage
// error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result, std::string& error);

extern const char kUsageText[];

} // namespace ostrel_pack
