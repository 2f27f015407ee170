#include "seed_source.h"

#include <openssl/crypto.h>

#include <fstream>

namespace dcode {
namespace {

// Far more than the 64 digits and a line end; a longer file is not a seed file.
constexpr std::size_t kMaxSeedFileBytes = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

SeedSource ChooseSeedSource(bool argument, bool file, const char* environment) {
    if (argument && file) return SeedSource::Conflict;
    if (argument) return SeedSource::Argument;
    if (file) return SeedSource::File;
    if (environment != nullptr && environment[0] != '\0') return SeedSource::Environment;
    return SeedSource::None;
}

namespace {

// The first line of a small file, with its line end removed (and the blanks around
// it when trim is set). Anything but blank lines after it is refused: a file whose
// secret is elsewhere, or that holds two, must not give one by guess. what names the
// secret in the reasons ("seed", "pass phrase").
bool ReadFirstLine(const std::filesystem::path& path, const std::string& what, bool trim, std::string& line,
                   std::string& error) {
    line.clear();
    const std::u8string name = path.u8string();
    const std::string shown(name.begin(), name.end());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = shown + ": the " + what + " file cannot be read";
        return false;
    }
    char buffer[kMaxSeedFileBytes + 1];
    in.read(buffer, sizeof buffer);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (in.bad() || got > kMaxSeedFileBytes) {
        OPENSSL_cleanse(buffer, sizeof buffer);
        error = shown + (in.bad() ? ": the " + what + " file cannot be read"
                                  : ": too long for a " + what + " file (over 1 KiB)");
        return false;
    }
    std::size_t end = 0;
    while (end < got && buffer[end] != '\n') ++end;
    for (std::size_t i = end; i < got; ++i) {
        if (buffer[i] != '\n' && !IsBlank(buffer[i])) {
            OPENSSL_cleanse(buffer, sizeof buffer);
            error = shown + ": the " + what + " file holds more than its first line; put the " + what +
                    " alone on line 1";
            return false;
        }
    }
    std::size_t begin = 0;
    if (trim) {
        while (begin < end && IsBlank(buffer[begin])) ++begin;
        while (end > begin && IsBlank(buffer[end - 1])) --end;
    } else if (end > 0 && buffer[end - 1] == '\r') {
        --end;
    }
    line.assign(buffer + begin, end - begin);
    OPENSSL_cleanse(buffer, sizeof buffer);
    return true;
}

} // namespace

bool ReadSeedFile(const std::filesystem::path& path, std::string& seed, std::string& error) {
    return ReadFirstLine(path, "seed", true, seed, error);
}

bool ReadPhraseFile(const std::filesystem::path& path, std::string& phrase, std::string& error) {
    // Blanks inside and around a phrase are part of it; only the line end goes.
    return ReadFirstLine(path, "pass phrase", false, phrase, error);
}

} // namespace dcode
