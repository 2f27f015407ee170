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
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseSeedSource(c.argument, c.file, c.environment))
            << c.argument << c.file << (c.environment ? c.environment : "(unset)");
}

TEST(SeedSource, SeedFileIsTrimmedAndBounded) {
    const fs::path file = fs::temp_directory_path() /
        ("dcode-seed-test." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    struct Case { std::string content; bool ok; std::string seed; };
    const Case cases[] = {
        {.content = "0123abcd\n", .ok = true, .seed = "0123abcd"},
        {.content = "  0123abcd \r\n\r\n", .ok = true, .seed = "0123abcd"},
        {.content = "0123abcd", .ok = true, .seed = "0123abcd"},
        {.content = "", .ok = true, .seed = ""},
        {.content = std::string(1024, 'a'), .ok = true, .seed = std::string(1024, 'a')},
        {.content = std::string(1025, 'a'), .ok = false, .seed = ""},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.content;
        std::string seed, error;
        EXPECT_EQ(c.ok, dcode::ReadSeedFile(file, seed, error)) << c.content.size() << " bytes";
        EXPECT_EQ(c.seed, seed);
        EXPECT_EQ(c.ok, error.empty()) << error;
    }
    fs::remove(file);
    std::string seed, error;
    EXPECT_FALSE(dcode::ReadSeedFile(file, seed, error));
    EXPECT_NE(std::string::npos, error.find("cannot be read")) << error;
}
