/*
 * Implements the dcode command line. RunDcode answers help and version at once; for every other
 * command it parses options with ParseOptions, checks the operand counts for that command and then
 * calls RunSeed, RunSeal, RunOpen or RunReadProtected. seal and open turn a 64-digit seed into a
 * pass phrase (PassPhraseOf); the seed comes from --seed, from --seed-file or from the
 * environment. seed works the other way, turning a pass phrase into the seed text. The seed text,
 * the seed bytes and the seed command's phrase are wiped with OPENSSL_cleanse once they are used.
 * A wrong command line returns kExitUsage through Usage; a failed read or decipher prints a
 * message on err and returns kExitFailed.
 */
#include "dcode_commands.h"

#include <filesystem>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

#include "crypto/dcode_envelope.h"
#include "crypto/dcode_pass_phrase.h"
#include "dcode_seal.h"
#include "crypto/name_keys.h"
#include "crypto/value_tag.h"
#include "seed_source.h"
#include "terminal_echo.h"

#ifndef DCODE_VERSION
// A build can define DCODE_VERSION; without it, --version reports "unknown".
#define DCODE_VERSION "unknown"
#endif

namespace dcode {

// Printed to out for --help, -h and help, ahead of any option parsing.
const char kUsageText[] =
    "usage: dcode seed [--phrase-file PATH]\n"
    "       dcode seal SEED [--] [VALUE | -]\n"
    "       dcode open SEED TEXT\n"
    "       dcode read-protected\n"
    "       dcode --help | --version\n"
    "\n"
    "SEED is the build's DCODE_SEED_HEX, 64 hexadecimal digits, given as one of\n"
    "  --seed HEX        on the command line (visible in process lists and history)\n"
    "  --seed-file PATH  the first line of a file of at most 1 KiB, blanks and\n"
    "                    line end around it removed; further lines must be blank\n"
    "  (neither)         the environment variable DCODE_SEED\n"
    "\n"
    "seed            prints the DCODE_SEED_HEX build setting that gives a pass\n"
    "                phrase of 1 to 31 bytes, read as one line from standard input\n"
    "                (without echo on a terminal) or as the first line of\n"
    "                --phrase-file PATH (at most 1 KiB); \"-\" is no phrase. A phrase\n"
    "                as argument still works, with a warning: others see it\n"
    "seal            prints the setup.ini text ([REGISTRY] DCodeHash) carrying VALUE\n"
    "                for a checker built with that seed; without VALUE, or with \"-\",\n"
    "                the value is read from standard input (one line end removed)\n"
    "open            deciphers such a text and prints the value\n"
    "read-protected  (Windows) prints the protected value \"CloudProxyPassword\" of\n"
    "                the installed streamer\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed, 2 wrong command line.\n";

namespace {

// More than any value setup.ini can carry; a longer input is refused unread.
constexpr std::size_t kMaxInputBytes = 4096;

// Used both by RunSeed and by PassPhraseOf, so seed and seal/open derive with the same key name
// bytes.
std::string KeyNameBytes() { return AsciiBytes(ServerKeyName()); }

// Writes the value's raw bytes unchanged, with no escaping, then one newline.
void PrintValue(const SecretBytes& value, std::ostream& out) {
    out.write(reinterpret_cast<const char*>(value.data()), static_cast<std::streamsize>(value.size()));
    out << '\n';
}

// Reads all of the stream. The size check runs before each append, so the value never grows past
// kMaxInputBytes and a 4097th byte means refusal. At most one "\n" and then one "\r" are stripped:
// "abc\r\n" becomes "abc", while "abc\n\n" keeps one newline.
bool ReadValue(std::istream& in, SecretBytes& value) {
    value.clear();
    char c = 0;
    while (in.get(c)) {
        if (value.size() == kMaxInputBytes) return false;
        value.push_back(static_cast<unsigned char>(c));
    }
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return true;
}

// Each have* flag marks that an option was given, so an option given with an empty value still
// counts as given.
struct Options {
    std::string seed;
    bool haveSeed = false;
    std::string seedFile;
    bool haveSeedFile = false;
    std::string phraseFile;
    bool havePhraseFile = false;
    std::vector<std::string> operands;
};

// "--name VALUE", once.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value, bool& have,
               std::string& error) {
    // Refuses an option given twice, and an option that is the last argument with no value after
    // it. On success, i is left on the value, so the caller's loop moves past it.
    if (have || i + 1 >= args.size()) {
        error = args[i] + " needs one value";
        return false;
    }
    value = args[++i];
    have = true;
    return true;
}

// Starts at 1 because args[0] is the command. After "--" every argument is an operand, so a value
// beginning with '-' can still be sealed. A lone "-" is always an operand, because seal reads it
// as "use standard input".
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (optionsEnded) {
            options.operands.push_back(args[i]);
        } else if (args[i] == "--") {
            optionsEnded = true;
        } else if (args[i] == "--seed") {
            if (!TakeValue(args, i, options.seed, options.haveSeed, error)) return false;
        } else if (args[i] == "--seed-file") {
            if (!TakeValue(args, i, options.seedFile, options.haveSeedFile, error)) return false;
        } else if (args[i] == "--phrase-file") {
            if (!TakeValue(args, i, options.phraseFile, options.havePhraseFile, error)) return false;
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
            error = "unknown option " + args[i];
            return false;
        } else {
            options.operands.push_back(args[i]);
        }
    }
    return true;
}

int Usage(const std::string& error, std::ostream& err) {
    err << "dcode: " << error << " (see dcode --help)\n";
    return kExitUsage;
}

// Added to the seed error so the user sees where a bad seed came from; a seed from the argument
// adds nothing.
const char* SourceName(SeedSource source) {
    switch (source) {
    case SeedSource::File: return " (from the seed file)";
    case SeedSource::Environment: return " (from DCODE_SEED)";
    default: return "";
    }
}

// The pass phrase from the seed where the command line or the environment has it;
// false after saying why.
bool PassPhraseOf(const Options& options, const char* environmentSeed, SecretBytes& phrase, std::ostream& err) {
    // For seal and open, RunDcode has already refused Conflict and None. So this branch sees
    // Argument, Environment or File, and the last else reads the seed file.
    const SeedSource source = ChooseSeedSource(options.haveSeed, options.haveSeedFile, environmentSeed);
    std::string seedHex;
    std::string error;
    if (source == SeedSource::Argument) seedHex = options.seed;
    else if (source == SeedSource::Environment) seedHex = environmentSeed;
    else if (!ReadSeedFile(std::filesystem::u8path(options.seedFile), seedHex, error)) {
        err << "dcode: " << error << '\n';
        return false;
    }
    // The seed text must be exactly kSeedHexDigits hex digits. The seed bytes stay zero unless the
    // text is valid.
    const bool valid = IsHexText(seedHex, kSeedHexDigits);
    unsigned char seed[kSeedBytes] = {};
    if (valid) SeedFromHex(seedHex.c_str(), seed);
    // The hex text is wiped before the validity branch, so it is cleared on both the error path
    // and the success path.
    OPENSSL_cleanse(seedHex.data(), seedHex.size());
    if (!valid) {
        err << "dcode: the seed" << SourceName(source) << " must be " << kSeedHexDigits
            << " hexadecimal digits\n";
        return false;
    }
    phrase = PassPhraseFromSeed(seed, KeyNameBytes());
    OPENSSL_cleanse(seed, sizeof seed);
    return true;
}

// One line of standard input without its line end, at most 1 KiB; on a terminal
// after a prompt on stderr and without echo.
bool ReadPhraseLine(const DcodeInputs& inputs, std::string& phrase, std::ostream& err) {
    // The phrase is kept short so that a long stream cannot grow it without bound.
    constexpr std::size_t kMaxLineBytes = 1024;
    phrase.clear();
    bool tooLong = false;
    {
        // The echo guard exists only inside this block, and only when standard input is a
        // terminal. The prompt says "not shown" only when Active reports that echo is off.
        std::unique_ptr<CEchoOff> echoOff;
        if (inputs.inIsTerminal) {
            echoOff = std::make_unique<CEchoOff>();
            err << "dcode: pass phrase (one line" << (echoOff->Active() ? ", not shown" : "") << "): " << std::flush;
        }
        char c = 0;
        // Reads up to the first newline or the end of input. Past 1024 bytes the rest of the line
        // is still consumed but dropped, and tooLong makes the caller refuse the phrase rather
        // than use a cut-off one.
        while (inputs.in.get(c) && c != '\n') {
            if (phrase.size() == kMaxLineBytes) tooLong = true;
            else phrase.push_back(c);
        }
        // Echo was off, so the user's Enter left no visible line break; one is printed here
        // instead.
        if (echoOff && echoOff->Active()) err << '\n';
    }
    // Removes the "\r" of a CRLF line end, so phrases typed on Windows consoles match.
    if (!phrase.empty() && phrase.back() == '\r') phrase.pop_back();
    if (tooLong) {
        OPENSSL_cleanse(phrase.data(), phrase.size());
        err << "dcode: the line on standard input is longer than " << kMaxLineBytes
            << " bytes; it is no pass phrase\n";
        return false;
    }
    return true;
}

// The pass phrase of seed: from --phrase-file, from the argument (with a warning:
// process lists and shell history show it) or from standard input; false after
// saying why.
bool PassPhraseForSeed(const Options& options, const DcodeInputs& inputs, std::string& phrase, std::ostream& err) {
    // Order of sources: the phrase file first, then standard input when there is no operand, then
    // the operand. RunDcode has already refused a phrase file combined with an operand.
    if (options.havePhraseFile) {
        std::string error;
        if (ReadPhraseFile(std::filesystem::u8path(options.phraseFile), phrase, error)) return true;
        err << "dcode: " << error << '\n';
        return false;
    }
    if (options.operands.empty()) return ReadPhraseLine(inputs, phrase, err);
    err << "dcode: warning: a pass phrase on the command line is visible in process lists and shell "
           "history; give it on standard input or with --phrase-file PATH\n";
    phrase = options.operands[0];
    return true;
}

int RunSeed(const Options& options, const DcodeInputs& inputs, std::ostream& out, std::ostream& err) {
    std::string phrase;
    if (!PassPhraseForSeed(options, inputs, phrase, err)) return kExitFailed;
    std::string seedHex;
    // Fails for a phrase outside 1 to kMaxPassPhraseBytes bytes or one holding a zero byte, as the
    // message below says.
    const bool made = SeedForPassPhrase(phrase, KeyNameBytes(), seedHex);
    // The phrase is wiped before checking the result, so it is cleared whether or not a seed was
    // made.
    OPENSSL_cleanse(phrase.data(), phrase.size());
    if (!made) {
        err << "dcode: the pass phrase must be 1 to " << kMaxPassPhraseBytes
            << " bytes without a zero byte\n";
        return kExitFailed;
    }
    out << seedHex << '\n';
    return kExitOk;
}

int RunSeal(const Options& options, const DcodeInputs& inputs, std::ostream& out, std::ostream& err) {
    SecretBytes phrase;
    if (!PassPhraseOf(options, inputs.environmentSeed, phrase, err)) return kExitFailed;
    SecretBytes value;
    // No operand, or "-", reads the value from standard input. Any other operand is sealed byte
    // for byte.
    if (options.operands.empty() || options.operands[0] == "-") {
        if (!ReadValue(inputs.in, value)) {
            err << "dcode: standard input holds more than " << kMaxInputBytes << " bytes\n";
            return kExitFailed;
        }
    } else {
        value.assign(options.operands[0].begin(), options.operands[0].end());
    }
    std::string text;
    std::string error;
    if (!SealValue(value, phrase, text, error)) {
        err << "dcode: " << error << '\n';
        return kExitFailed;
    }
    out << text << '\n';
    return kExitOk;
}

// Takes only the environment seed, not the full inputs, because open never reads standard input.
int RunOpen(const Options& options, const char* environmentSeed, std::ostream& out, std::ostream& err) {
    SecretBytes phrase;
    if (!PassPhraseOf(options, environmentSeed, phrase, err)) return kExitFailed;
    // RunDcode has checked that there is exactly one operand, so operands[0] exists.
    std::string body = options.operands[0];
    bool overrideMark = false;
    // Removes the value tag so that only the envelope text reaches OpenEnvelope.
    StripValueTag(body, overrideMark);
    SecretBytes value;
    int code = 0;
    // Every status other than Opened prints its own reason and then falls through to kExitFailed.
    switch (OpenEnvelope(body, phrase, value, code)) {
    case EnvelopeStatus::Opened:
        PrintValue(value, out);
        return kExitOk;
    case EnvelopeStatus::NoEnvelopeBytes:
        err << "dcode: the text holds no Base64 data\n";
        break;
    case EnvelopeStatus::NoCipher:
        err << "dcode: libcrypto does not know " << kEnvelopeCipher << '\n';
        break;
    case EnvelopeStatus::KeyFailed:
        err << "dcode: the key could not be derived\n";
        break;
    case EnvelopeStatus::NotDeciphered:
        err << "dcode: the text does not decipher to a value with this seed (wrong seed, "
               "damaged text, or no \"Salted__\" envelope)\n";
        break;
    }
    return kExitFailed;
}

} // namespace

int RunDcode(const std::vector<std::string>& args, const DcodeInputs& inputs, std::ostream& out,
             std::ostream& err) {
    if (args.empty()) return Usage("no command", err);
    const std::string& command = args[0];
    // Help returns before any parsing, so arguments after it are ignored.
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsageText;
        return kExitOk;
    }
    if (command == "--version") {
        if (args.size() != 1) return Usage("--version takes no arguments", err);
        out << "dcode " DCODE_VERSION "\n";
        return kExitOk;
    }
    Options options;
    std::string error;
    // ParseOptions skips args[0], which is the command checked above.
    if (!ParseOptions(args, options, error)) return Usage(error, err);
    const std::size_t operands = options.operands.size();
    const bool seedGiven = options.haveSeed || options.haveSeedFile;
    if (command == "seed") {
        // seed takes its phrase from exactly one place: one operand, --phrase-file, or standard
        // input when neither is given. A seed option makes no sense here.
        if (seedGiven || operands > 1 || (operands == 1 && options.havePhraseFile))
            return Usage("seed takes one pass phrase: on standard input or with --phrase-file PATH", err);
        // "-" reads standard input elsewhere; taken as the phrase it would make a
        // seed anyone can guess.
        if (operands == 1 && options.operands[0] == "-")
            return Usage("\"-\" is not taken as a pass phrase: give the phrase on standard input "
                         "(dcode seed, without arguments) or with --phrase-file PATH", err);
        return RunSeed(options, inputs, out, err);
    }
    // Past seed, --phrase-file belongs to no other command.
    if (options.havePhraseFile) return Usage("--phrase-file is for dcode seed only", err);
    if (command == "seal" || command == "open") {
        // The seed source is checked here so that a missing or doubled seed counts as a usage
        // error (exit 2), not as a failure.
        switch (ChooseSeedSource(options.haveSeed, options.haveSeedFile, inputs.environmentSeed)) {
        case SeedSource::Conflict: return Usage("give the seed once: --seed HEX or --seed-file PATH", err);
        case SeedSource::None:
            return Usage(command + " needs the seed: --seed HEX, --seed-file PATH or " + kSeedVariable, err);
        default: break;
        }
    }
    if (command == "seal") {
        if (operands > 1) return Usage("seal takes at most one value", err);
        return RunSeal(options, inputs, out, err);
    }
    if (command == "open") {
        if (operands != 1) return Usage("open takes --seed HEX and one text", err);
        return RunOpen(options, inputs.environmentSeed, out, err);
    }
    if (command == "read-protected") {
        if (seedGiven || operands != 0) return Usage("read-protected takes no arguments", err);
        return RunReadProtected(out, err);
    }
    // An unknown command is reported only after option parsing, so a bad option is named first.
    return Usage("unknown command " + command, err);
}

} // namespace dcode
