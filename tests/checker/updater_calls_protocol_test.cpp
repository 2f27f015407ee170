// The updater library's calls in a child: its command line and what its end means.
#include <gtest/gtest.h>

#include "forced/updater_calls_protocol.h"

namespace {

// Each UTF-16 unit is written as four upper-case hex digits after an "x", so "SVR" (0x53, 0x56,
// 0x52) becomes x005300560052 and the tail never holds a quote or blank of its own.
TEST(UpdaterCallsProtocol, NamesTravelHexEncodedAndComeBackWhole) {
    EXPECT_EQ(BuildUpdaterCallsArguments(L"SXBY00", L"SVR"),
              L"::updater-calls x005300580042005900300030 x005300560052");
    // These cases cover empty values, quotes, a tab, non-ASCII text and U+FFFF, all of which must
    // survive the trip.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"PELINORAX00", L"SVR"},
        {L"YSTR00", L""},  // a platform without a product name
        {L"", L""},
        {L"A\" /S /Caller=X \"", L"tab\there"},  // quotes and blanks cannot leave their argument
        {L"Gr\u00fc\u00dfe", L"\u65e5\u672c\uffff"},
    };
    // Each pair must give a tail with no quote that is recognised as the switch and parses back to
    // exactly the values put in.
    for (const auto& [name, product] : cases) {
        const std::wstring tail = BuildUpdaterCallsArguments(name, product);
        EXPECT_EQ(tail.find(L'"'), std::wstring::npos);
        EXPECT_TRUE(IsUpdaterCallsCommand(tail.c_str()));
        // These start as "old" so that a parse that skips an output would show.
        std::wstring readName = L"old", readProduct = L"old";
        ASSERT_TRUE(ParseUpdaterCallsArguments(tail, readName, readProduct)) << testing::PrintToString(tail);
        EXPECT_EQ(readName, name);
        EXPECT_EQ(readProduct, product);
    }
}

// Only a leading run of blanks may come before the switch; it must be a whole token, matched with
// its case, and a tab after it also ends it.
TEST(UpdaterCallsProtocol, OnlyTheSwitchAsFirstTokenStartsTheChild) {
    const struct {
        const wchar_t* tail;
        bool child;
    } cases[] = {
        {L"::updater-calls x x", true},
        {L"  ::updater-calls", true},
        {L"::updater-calls\tx", true},
        {L"", false},
        {L"/S", false},
        {L"/S ::updater-calls x x", false},
        {L"::updater-callsX x x", false},
        {L"::UPDATER-CALLS x x", false},
        {L"-::updater-calls", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUpdaterCallsCommand(c.tail), c.child) << testing::PrintToString(c.tail);
    // A null command line is not a child.
    EXPECT_FALSE(IsUpdaterCallsCommand(nullptr));
}

TEST(UpdaterCallsProtocol, AnythingTheParentDoesNotWriteIsRefused) {
    // These tails cover a missing argument, a missing "x", a digit count not a multiple of four, a
    // non-hex or lower-case digit, a zero unit, a third argument, a trailing blank and a doubled
    // blank.
    const wchar_t* refused[] = {
        L"::updater-calls",
        L"::updater-calls x0041",
        L"::updater-calls x0041  x0042",
        L"::updater-calls 0041 x0042",
        L"::updater-calls x004 x0042",
        L"::updater-calls x0041 x00420",
        L"::updater-calls x0041 x004g",
        L"::updater-calls x0041 x004a",  // lower-case digits are not written
        L"::updater-calls x0041 x0000",  // a zero unit would cut the name
        L"::updater-calls x0041 x0042 x0043",
        L"::updater-calls x0041 x0042 ",
        L"/S x0041 x0042",
    };
    for (const wchar_t* tail : refused) {
        // A refused tail must leave both outputs as they were.
        std::wstring name = L"kept", product = L"kept";
        EXPECT_FALSE(ParseUpdaterCallsArguments(tail, name, product)) << testing::PrintToString(tail);
        EXPECT_EQ(name, L"kept");
        EXPECT_EQ(product, L"kept");
    }
}

TEST(UpdaterCallsProtocol, TheChildsEndDecidesTheLogAndTheUninstaller) {
    using O = UpdaterCallsOutcome;
    // Here the uninstaller runs after Made, TimedOut, Crashed and OtherExit, but not after
    // NoInstallPath, NotLoaded, BadArguments or NotStarted.
    const struct {
        SBoundedRun run;
        O outcome;
        bool uninstaller;
    } cases[] = {
        {{BoundedRunEnd::Ended, UPDATER_CALLS_MADE}, O::Made, true},
        {{BoundedRunEnd::Ended, UPDATER_CALLS_NO_INSTALL_PATH}, O::NoInstallPath, false},
        {{BoundedRunEnd::Ended, UPDATER_CALLS_NOT_LOADED}, O::NotLoaded, false},
        {{BoundedRunEnd::Ended, UPDATER_CALLS_BAD_ARGUMENTS}, O::BadArguments, false},
        {{BoundedRunEnd::NotStarted, 0}, O::NotStarted, false},
        {{BoundedRunEnd::TimedOut, kTimedOutExitCode}, O::TimedOut, true},
        {{BoundedRunEnd::Ended, 0xC0000005}, O::Crashed, true},   // access violation
        {{BoundedRunEnd::Ended, 0xC00000FD}, O::Crashed, true},   // stack overflow
        {{BoundedRunEnd::Ended, 0xE06D7363}, O::Crashed, true},   // C++ exception
        {{BoundedRunEnd::Ended, 0x80000003}, O::Crashed, true},   // breakpoint
        {{BoundedRunEnd::Ended, 0}, O::OtherExit, true},          // the library ended the process
        {{BoundedRunEnd::Ended, 1}, O::OtherExit, true},
    };
    for (const auto& c : cases) {
        // The exit code is traced in hex so a failing case can be matched to its row.
        SCOPED_TRACE(testing::Message() << std::hex << c.run.dwExitCode);
        EXPECT_EQ(JudgeUpdaterCalls(c.run), c.outcome);
        EXPECT_EQ(UpdaterUninstallerRunsAfter(c.outcome), c.uninstaller);
    }
}

} // namespace
