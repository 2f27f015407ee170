#include <gtest/gtest.h>

#include "run/command_line.h"
#include "run/run_context.h"

namespace {

struct CommandLineCase {
    const wchar_t* tail;
    int silent;
    const wchar_t* extraProperties;
    const wchar_t* userInfo;
    const wchar_t* msiLogPath;
};

TEST(CommandLine, OptionsFillTheRunContext) {
    const CommandLineCase cases[] = {
        // Nothing given: every field keeps its default.
        {.tail = L"", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"   ", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/S", .silent = 1, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"-s", .silent = 1, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        // A different option, SILENT.
        {.tail = L"/Silent", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/O", .silent = 0, .extraProperties = L"CA_ONEUSERMODE=1", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/o /O", .silent = 0, .extraProperties = L"CA_ONEUSERMODE=1", .userInfo = L"", .msiLogPath = L""},
        // Several spaces are one separator; leading and trailing ones make no token.
        {.tail = L"  /S    /O  ", .silent = 1, .extraProperties = L"CA_ONEUSERMODE=1", .userInfo = L"",
         .msiLogPath = L""},
        // A tab is part of a token, so "/S\t/O" is one option named "S\t/O".
        {.tail = L"/S\t/O", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        // L followed by another option gets no value; that option still counts.
        {.tail = L"/L /S", .silent = 1, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/L C:\\logs\\msi.txt /S", .silent = 1, .extraProperties = L"", .userInfo = L"",
         .msiLogPath = L"C:\\logs\\msi.txt"},
        {.tail = L"/I a /I b", .silent = 0, .extraProperties = L"", .userInfo = L"a", .msiLogPath = L""},
        {.tail = L"/G 5", .silent = 0, .extraProperties = L"", .userInfo = L"infra_gen=5", .msiLogPath = L""},
        {.tail = L"/G 5 /I x", .silent = 0, .extraProperties = L"", .userInfo = L"x,infra_gen=5", .msiLogPath = L""},
        {.tail = L"/I x /G 5", .silent = 0, .extraProperties = L"", .userInfo = L"x,infra_gen=5", .msiLogPath = L""},
        // The documented example.
        {.tail = L"/S /I \"a b\" /G 7", .silent = 1, .extraProperties = L"", .userInfo = L"\"a b\",infra_gen=7",
         .msiLogPath = L""},
        // Blanks inside quotes shrink to one; the quotes stay.
        {.tail = L"/I \"x   y\"", .silent = 0, .extraProperties = L"", .userInfo = L"\"x y\"", .msiLogPath = L""},
        // A quoted /S does not begin with "/" and is ignored.
        {.tail = L"\"/S\"", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"stray /S words", .silent = 1, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        // Values are stored as typed, names compared upper-cased.
        {.tail = L"/i MixedCase", .silent = 0, .extraProperties = L"", .userInfo = L"MixedCase", .msiLogPath = L""},
        // A value that is an option name taken in quotes stays a value.
        {.tail = L"/I \"/S\"", .silent = 0, .extraProperties = L"", .userInfo = L"\"/S\"", .msiLogPath = L""},
        // Quotes never closed: the value takes the rest of the line, as typed.
        {.tail = L"/S /I \"a b /O", .silent = 1, .extraProperties = L"", .userInfo = L"\"a b /O", .msiLogPath = L""},
        {.tail = L"/I \"", .silent = 0, .extraProperties = L"", .userInfo = L"\"", .msiLogPath = L""},
        // Unknown options are accepted and do nothing.
        {.tail = L"/X 1 /Y /S", .silent = 1, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/", .silent = 0, .extraProperties = L"", .userInfo = L"", .msiLogPath = L""},
        {.tail = L"/G", .silent = 0, .extraProperties = L"", .userInfo = L"infra_gen=", .msiLogPath = L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.tail)));
        CRunContext context;
        context.ParseCommandLine(c.tail);
        EXPECT_EQ(context.bSilent, c.silent);
        EXPECT_EQ(context.m_strExtraProperties, c.extraProperties);
        EXPECT_EQ(context.m_strUserInfo, c.userInfo);
        EXPECT_EQ(context.m_strMsiLogPath, c.msiLogPath);
    }
}

TEST(CommandLine, OptionMapKeepsFirstValueUnderUpperCaseName) {
    const COptionMap options = ParseOptions(L"/i first -I second /l /s");
    const COptionMap expected = {{L"I", L"first"}, {L"L", L""}, {L"S", L""}};
    EXPECT_EQ(options, expected);
}

} // namespace
