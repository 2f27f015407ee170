/*
 * Parses the arguments, UTF-8 and without the program name, into a CommandLine. A help flag before
 * "--" wins first. Then the first argument picks the command, and build or a reader command parses
 * the rest by its own rules. No file is looked at, since paths are only converted with u8path.
 * Every failure leaves a one-line message in error. The result is reset first, so a CommandLine
 * reused between calls keeps nothing from the previous one.
 */
#include "command_line.h"

namespace fs = std::filesystem;

namespace ostrel_pack {

const char kUsageText[] =
    "Usage:\n"
    "  ostrel-pack build [--quiet] --launcher LAUNCHER --out PACKAGE FILE...\n"
    "  ostrel-pack list PACKAGE\n"
    "  ostrel-pack verify PACKAGE\n"
    "  ostrel-pack extract PACKAGE [DIR]\n"
    "  ostrel-pack --help | --version     (on Windows also /?)\n"
    "\n"
    "build    writes PACKAGE: the unsigned LAUNCHER image, each FILE as an entry named\n"
    "         by its file name (in the order given), 0xFF padding and the trailer.\n"
    "         Sign PACKAGE afterwards (osslsigncode); the signature goes behind the\n"
    "         trailer. Entry names must be printable ASCII, at most 259 bytes, and\n"
    "         plain Windows file names (no folder, drive, device or trailing dot).\n"
    "         A FILE must be a file, not a folder, and neither FILE nor LAUNCHER may be\n"
    "         PACKAGE itself. A build that takes more than a second shows its progress\n"
    "         on stderr when that is a terminal; --quiet prints nothing but problems.\n"
    "list     shows the launcher image, the signature and the entries, numbered from\n"
    "         1 in archive order; verify and extract name entries by these numbers.\n"
    "verify   checks the layout the launcher relies on and reports every problem.\n"
    "extract  writes the entries into DIR (default: the current folder), replacing\n"
    "         files of the same name; entries with unsafe names or truncated data\n"
    "         are skipped.\n"
    "\n"
    "Signed and unsigned packages are read alike; the signature itself is not\n"
    "checked (use osslsigncode verify).\n"
    "\n"
    "Exit status: 0 success; 1 refused input, unsound package or failed file\n"
    "operation; 2 wrong command line.\n";

namespace {

#ifdef _WIN32
// Windows programs answer "/?" with their usage.
constexpr bool kSlashQuestionIsHelp = true;
#else
// Elsewhere "/?" is a file name.
constexpr bool kSlashQuestionIsHelp = false;
#endif

// Splits "--name=value" and "--name value".
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                     fs::path& value, std::string& error) {
    // Called only for an argument IsOption matched, so it is either exactly name or name followed
    // by '=', and substr skips both: "--out=p.exe" gives "p.exe".
    const std::string& arg = args[i];
    std::string text;
    if (arg == name) {
        if (i + 1 >= args.size()) {
            error = name + " needs a file name";
            return false;
        }
        // Advancing i consumes the value, so the caller's loop never takes it for a FILE.
        text = args[++i];
    } else {
        text = arg.substr(name.size() + 1);
    }
    // The repeat is checked after the value is taken, so "--out a --out b" reports the repeat
    // instead of taking b as a file.
    if (!value.empty()) {
        error = name + " given twice";
        return false;
    }
    // Catches both "--out=" and an empty next argument.
    if (text.empty()) {
        error = name + " needs a file name";
        return false;
    }
    value = fs::u8path(text);
    return true;
}

bool IsOption(const std::string& arg, const std::string& name) {
    // rfind at position 0 tests only the prefix: "--outfile" is not --out, but "--out=x" is.
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

bool ParseBuild(const std::vector<std::string>& args, CommandLine& result, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument is a FILE, even one that starts with '-'.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsOption(arg, "--launcher")) {
            if (!TakeOptionValue(args, i, "--launcher", result.build.launcher, error)) return false;
        } else if (!optionsEnded && IsOption(arg, "--out")) {
            if (!TakeOptionValue(args, i, "--out", result.build.out, error)) return false;
        } else if (!optionsEnded && arg == "--quiet") {
            result.quiet = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            // Files keep the order they were given in.
            result.build.files.push_back(fs::u8path(arg));
        }
    }
    // Only the first missing piece is reported, checked in this order: launcher, then out, then
    // files.
    if (result.build.launcher.empty()) error = "build needs --launcher";
    else if (result.build.out.empty()) error = "build needs --out";
    else if (result.build.files.empty()) error = "build needs at least one FILE";
    return error.empty();
}

bool ParseReader(const std::vector<std::string>& args, CommandLine& result, std::string& error) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!optionsEnded && args[i] == "--") optionsEnded = true;
        else if (!optionsEnded && args[i].size() > 1 && args[i][0] == '-') {
            error = "unknown option " + args[i];
            return false;
        } else operands.push_back(args[i]);
    }
    // Only extract takes a second operand, DIR; otherwise dir keeps its default ".".
    size_t most = result.command == Command::Extract ? 2 : 1;
    // An empty PACKAGE, given as "", is refused here.
    if (operands.empty() || operands.size() > most || operands[0].empty()) {
        error = args[0] + (most == 2 ? " takes PACKAGE and an optional DIR" : " takes one PACKAGE");
        return false;
    }
    result.package = fs::u8path(operands[0]);
    if (operands.size() == 2) result.dir = fs::u8path(operands[1]);
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result, std::string& error) {
    result = CommandLine{};
    error.clear();
    // Help is looked for before the command, so "build --help" shows the usage even when other
    // arguments are wrong. The scan stops at "--", after which "--help" is an operand.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // The result was just reset, so returning here leaves Command::Help.
        if (arg == "--help" || arg == "-h" || (kSlashQuestionIsHelp && arg == "/?")) return true;  // Command::Help
    }
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& name = args[0];
    if (name == "help") return true;
    if (name == "--version") {
        result.command = Command::Version;
        if (args.size() == 1) return true;
        error = "--version takes no arguments";
        return false;
    }
    if (name == "build") {
        result.command = Command::Build;
        return ParseBuild(args, result, error);
    }
    if (name == "list") result.command = Command::List;
    else if (name == "verify") result.command = Command::Verify;
    else if (name == "extract") result.command = Command::Extract;
    else {
        error = "unknown command " + name;
        return false;
    }
    return ParseReader(args, result, error);
}

} // namespace ostrel_pack
