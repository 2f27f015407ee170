#pragma once
// Where the seed of seal and open comes from: the argument (--seed HEX), a file
// (--seed-file PATH) or the environment (DCODE_SEED); and the pass phrase of seed
// from a file (--phrase-file PATH). A file or the environment keeps the secret out
// of process lists and shell history.
#include <filesystem>
#include <string>

namespace dcode {

inline constexpr char kSeedVariable[] = "DCODE_SEED";

enum class SeedSource { None, Argument, File, Environment, Conflict };

// An argument or a file given on the command line wins over the environment; both
// on the command line is a conflict. An empty variable counts as unset.
SeedSource ChooseSeedSource(bool argument, bool file, const char* environment);

// The seed text of a file: its first line, with blanks (spaces, tabs, a CR) around
// it and its line end removed. False with a one-line reason when the file cannot be
// read, is longer than 1 KiB (not a seed file) or holds anything but blank lines
// after the first.
bool ReadSeedFile(const std::filesystem::path& path, std::string& seed, std::string& error);

// The pass phrase of a file (dcode seed --phrase-file): its first line without its
// line end (LF or CR LF), blanks kept; the same limits as a seed file.
bool ReadPhraseFile(const std::filesystem::path& path, std::string& phrase, std::string& error);

} // namespace dcode
