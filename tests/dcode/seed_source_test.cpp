// Where dcode takes the seed from, and how a seed file is read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "seed_source.h"

using dcode::ChooseSeedSource;
using dcode::SeedSource;
namespace fs = std::filesystem;

TEST(SeedSource, CommandLineWinsOverTheEnvironment) {
    struct Case { bool argument; bool file; const char* environment; SeedSource expected; };
    // Covers every argument/file combination with the environment unset, empty and set. Both
    // sources together are a conflict whatever the environment holds. Either one alone wins over
    // the environment. An empty environment value counts as unset.
    const Case cases[] = {
        {.argument = false, .file = false, .environment = nullptr, .expected = SeedSource::None},
        {.argument = false, .file = false, .environment = "", .expected = SeedSource::None},
        {.argument = false, .file = false, .environment = "ab", .expected = SeedSource::Environment},
        {.argument = true, .file = false, .environment = nullptr, .expected = SeedSource::Argument},
        {.argument = true, .file = false, .environment = "ab", .expected = SeedSource::Argument},
        {.argument = false, .file = true, .environment = nullptr, .expected = SeedSource::File},
        {.argument = false, .file = true, .environment = "ab", .expected = SeedSource::File},
        {.argument = true, .file = true, .environment = nullptr, .expected = SeedSource::Conflict},
        {.argument = true, .file = true, .environment = "ab", .expected = SeedSource::Conflict},
    };
    // The message prints the two flags as 0/1 and the environment, so a failing row can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseSeedSource(c.argument, c.file, c.environment))
            << c.argument << c.file << (c.environment ? c.environment : "(unset)");
}

TEST(SeedSource, SeedFileIsItsFirstLineAlone) {
    // The steady_clock tick count in the name keeps runs from easily sharing one file.
    const fs::path file = fs::temp_directory_path() /
        ("dcode-seed-test." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    struct Case { std::string content; std::string seed; const char* error; };
    // Like the other errors, this text follows the file's path, as the check at the end of the
    // loop builds it.
    const std::string more = ": the seed file holds more than its first line; put the seed alone on line 1";
    // By these cases, the seed is the first line with spaces, tabs and CR trimmed. Later lines are
    // accepted only when they hold whitespace alone. The whole file may hold at most 1024 bytes:
    // 1024 'a' or 1023 'a' plus '\n' pass, and 1025 bytes fail. The last case (9 + 1020 = 1029
    // bytes) fails on size even though its extra lines are blank.
    const Case cases[] = {
        {.content = "0123abcd\n", .seed = "0123abcd", .error = ""},
        {.content = "0123abcd", .seed = "0123abcd", .error = ""},
        {.content = "  0123abcd \t\r\n", .seed = "0123abcd", .error = ""},
        // Blank lines after it, as an editor may leave them.
        {.content = "0123abcd\r\n\r\n \n\t", .seed = "0123abcd", .error = ""},
        // An empty first line is an empty seed (refused as not 64 digits by the caller).
        {.content = "", .seed = "", .error = ""},
        {.content = "\n", .seed = "", .error = ""},
        // Nothing is taken from a later line, nor a seed guessed among several.
        {.content = "\n0123abcd\n", .seed = "", .error = more.c_str()},
        {.content = "0123abcd\nffff\n", .seed = "", .error = more.c_str()},
        {.content = "0123abcd\n# the release seed\n", .seed = "", .error = more.c_str()},
        {.content = std::string(1024, 'a'), .seed = std::string(1024, 'a'), .error = ""},
        {.content = std::string(1023, 'a') + "\n", .seed = std::string(1023, 'a'), .error = ""},
        {.content = std::string(1025, 'a'), .seed = "", .error = ": too long for a seed file (over 1 KiB)"},
        {.content = "0123abcd\n" + std::string(1020, '\n'), .seed = "", .error = ": too long for a seed file (over 1 KiB)"},
    };
    const std::u8string shown = file.u8string();
    for (const Case& c : cases) {
        // Binary mode writes "\r\n" unchanged. The temporary stream is closed at the end of the
        // statement, before ReadSeedFile opens the file.
        std::ofstream(file, std::ios::binary) << c.content;
        std::string seed, error;
        // An empty error text in the table means success is expected. On failure the seed must be
        // left empty as well.
        const bool ok = *c.error == '\0';
        EXPECT_EQ(ok, dcode::ReadSeedFile(file, seed, error)) << testing::PrintToString(c.content);
        EXPECT_EQ(c.seed, seed) << testing::PrintToString(c.content);
        // The path is shown in UTF-8 before the case's error text. On success, error must stay
        // empty.
        EXPECT_EQ(ok ? "" : std::string(shown.begin(), shown.end()) + c.error, error);
    }
    // Reading the removed file must fail with a "cannot be read" message.
    fs::remove(file);
    std::string seed, error;
    EXPECT_FALSE(dcode::ReadSeedFile(file, seed, error));
    EXPECT_NE(std::string::npos, error.find("cannot be read")) << error;
}
