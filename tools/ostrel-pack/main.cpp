// ostrel-pack: builds and inspects launcher packages.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "interrupt_cleanup.h"
#include "pack_commands.h"
#include "terminal.h"

#ifdef _WIN32
#include <windows.h>

#include "text.h"
#endif

#ifndef OSTREL_PACK_VERSION
#define OSTREL_PACK_VERSION "unknown"
#endif

namespace {

int Run(const std::vector<std::string>& args) {
    using namespace ostrel_pack;
    // Installed before the command line is parsed, so no command can create a temporary file
    // before the handlers are in place.
    InstallInterruptCleanup();
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(args, commandLine, error)) {
        std::cerr << "ostrel-pack: " << error << " (see ostrel-pack --help)\n";
        return kExitUsage;
    }
    switch (commandLine.command) {
    case Command::Help: std::cout << kUsageText; return kExitOk;
    case Command::Version: std::cout << "ostrel-pack " OSTREL_PACK_VERSION "\n"; return kExitOk;
    case Command::Build:
        // A progress line is offered only when stderr is a terminal; when stderr is redirected,
        // null is passed and no progress line is written.
        return RunBuild(commandLine.build, commandLine.quiet, StderrIsTerminal() ? &std::cerr : nullptr, std::cout,
                        std::cerr);
    case Command::List: return RunList(commandLine.package, std::cout, std::cerr);
    case Command::Verify: return RunVerify(commandLine.package, std::cout, std::cerr);
    case Command::Extract: return RunExtract(commandLine.package, commandLine.dir, std::cout, std::cerr);
    }
    // Reached only if command holds a value outside the cases above; it is treated as a usage
    // error.
    return kExitUsage;
}

} // namespace

#ifdef _WIN32
// Wide arguments, so file names outside the ANSI code page reach the file layer intact.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name and converts each wide argument to UTF-8, so Run sees
    // std::string arguments on both platforms.
    for (int i = 1; i < argc; ++i) args.push_back(zivo::BytesFromWide(CP_UTF8, argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) {
    // Drops argv[0] and passes the remaining arguments on as the bytes the system gave.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
