// The two 64-bit questions: this process under WOW64, and Windows being 64-bit.
#include <gtest/gtest.h>

#include <windows.h>

#include "wow64.h"

namespace {

using zivo::Wow64Answer;

BOOL WINAPI SaysWow64(HANDLE, PBOOL pbWow64) {
    *pbWow64 = TRUE;
    return TRUE;
}
BOOL WINAPI SaysNative(HANDLE, PBOOL pbWow64) {
    *pbWow64 = FALSE;
    return TRUE;
}
BOOL WINAPI FailsSayingWow64(HANDLE, PBOOL pbWow64) {
    *pbWow64 = TRUE;
    return FALSE;
}

TEST(Wow64, TheQueryAnswersOnlyWhenItSucceeds) {
    const struct {
        zivo::IsWow64ProcessFn pfn;
        Wow64Answer expected;
    } cases[] = {
        {SaysWow64, Wow64Answer::Yes},
        {SaysNative, Wow64Answer::No},
        {FailsSayingWow64, Wow64Answer::Unknown},
        {nullptr, Wow64Answer::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(zivo::AskWow64Process(c.pfn, ::GetCurrentProcess()), c.expected);
}

TEST(Wow64, TwoQuestionsTwoAnswers) {
    const struct {
        bool bProcessIs64Bit;
        Wow64Answer answer;
        bool bUnderWow64;
        bool bWindows64;
    } cases[] = {
        {false, Wow64Answer::Yes, true, true},       // 32-bit process on 64-bit Windows
        {false, Wow64Answer::No, false, false},      // 32-bit Windows
        {false, Wow64Answer::Unknown, false, false}, // a system without the query
        {true, Wow64Answer::No, false, true},        // 64-bit process
        {true, Wow64Answer::Unknown, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zivo::ProcessRunsUnderWow64(c.answer), c.bUnderWow64);
        EXPECT_EQ(zivo::WindowsIs64Bit(c.bProcessIs64Bit, c.answer), c.bWindows64);
    }
}

TEST(Wow64, ThisProcessOnSixtyFourBitWine) {
    // The tests run on 64-bit Wine: a 32-bit build would run under WOW64.
    constexpr bool bIs64Bit = sizeof(void*) == 8;
    EXPECT_EQ(zivo::AskWow64ForThisProcess(), bIs64Bit ? Wow64Answer::No : Wow64Answer::Yes);
    EXPECT_EQ(zivo::ProcessRunsUnderWow64(), !bIs64Bit);
    EXPECT_TRUE(zivo::WindowsIs64Bit());
}

} // namespace
