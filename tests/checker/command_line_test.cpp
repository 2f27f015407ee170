#include <gtest/gtest.h>

#include "run/command_line.h"
#include "run/run_context.h"

namespace {

struct CommandLineCase {
    const wchar_t* tail;
    int bSilent;
    const wchar_t* extraProperties;
    const wchar_t* userInfo;
    const wchar_t* msiLogPath;
};

TEST(CommandLine, OptionsFillTheRunContext) {
    const CommandLineCase cases[] = {
        // Nothing given: every field keeps its default.
        {L"", 0, L"", L"", L""},
        {L"   ", 0, L"", L"", L""},
        {L"/S", 1, L"", L"", L""},
        {L"-s", 1, L"", L"", L""},
        {L"/Silent", 0, L"", L"", L""},  // a different option, SILENT
        {L"/O", 0, L"CA_ONEUSERMODE=1", L"", L""},
        {L"/o /O", 0, L"CA_ONEUSERMODE=1", L"", L""},
        // Several spaces are one separator; leading and trailing ones make no token.
        {L"  /S    /O  ", 1, L"CA_ONEUSERMODE=1", L"", L""},
        // A tab is part of a token, so "/S\t/O" is one option named "S\t/O".
        {L"/S\t/O", 0, L"", L"", L""},
        // L followed by another option gets no value; that option still counts.
        {L"/L /S", 1, L"", L"", L""},
        {L"/L C:\\logs\\msi.txt /S", 1, L"", L"", L"C:\\logs\\msi.txt"},
        {L"/I a /I b", 0, L"", L"a", L""},
        {L"/G 5", 0, L"", L"infra_gen=5", L""},
        {L"/G 5 /I x", 0, L"", L"x,infra_gen=5", L""},
        {L"/I x /G 5", 0, L"", L"x,infra_gen=5", L""},
        // The documented example.
        {L"/S /I \"a b\" /G 7", 1, L"", L"\"a b\",infra_gen=7", L""},
        // Blanks inside quotes shrink to one; the quotes stay.
        {L"/I \"x   y\"", 0, L"", L"\"x y\"", L""},
        // A quoted /S does not begin with "/" and is ignored.
        {L"\"/S\"", 0, L"", L"", L""},
        {L"stray /S words", 1, L"", L"", L""},
        // Values are stored as typed, names compared upper-cased.
        {L"/i MixedCase", 0, L"", L"MixedCase", L""},
        // A value that is an option name taken in quotes stays a value.
        {L"/I \"/S\"", 0, L"", L"\"/S\"", L""},
        // Quotes never closed: the value takes the rest of the line, as typed.
        {L"/S /I \"a b /O", 1, L"", L"\"a b /O", L""},
        {L"/I \"", 0, L"", L"\"", L""},
        // Unknown options are accepted and do nothing.
        {L"/X 1 /Y /S", 1, L"", L"", L""},
        {L"/", 0, L"", L"", L""},
        {L"/G", 0, L"", L"infra_gen=", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.tail)));
        CRunContext context;
        context.ParseCommandLine(c.tail);
        EXPECT_EQ(context.bSilent, c.bSilent);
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
