#include <gtest/gtest.h>

#include "environment_block.h"

namespace {

using Vars = std::vector<std::wstring>;

// A program started as SYSTEM with a console user's environment takes the
// variables that choose programs and folders from the checker's own environment.
TEST(EnvironmentMerge, SystemVariablesComeFromTheOwnEnvironment) {
    struct Case {
        const char* what;
        Vars user, own, expected, replaced;
    };
    const Vars names = zivo::kSystemVariableNames;
    const Case cases[] = {
        {.what = "the user's own variables stay, the system ones are the checker's",
         .user = {L"APPDATA=C:\\u\\r", L"ComSpec=C:\\u\\evil.exe", L"Path=C:\\u\\bin;C:\\w\\system32",
                  L"TEMP=C:\\u\\t", L"ZIVO_MINE=1"},
         .own = {L"ComSpec=C:\\w\\system32\\cmd.exe", L"PATH=C:\\w\\system32", L"TEMP=C:\\w\\Temp", L"OTHER=x"},
         .expected = {L"APPDATA=C:\\u\\r", L"ComSpec=C:\\w\\system32\\cmd.exe", L"PATH=C:\\w\\system32",
                      L"TEMP=C:\\w\\Temp", L"ZIVO_MINE=1"},
         .replaced = {L"PATH", L"ComSpec", L"TEMP"}},
        {.what = "a system variable the checker lacks is dropped, not kept from the user",
         .user = {L"PATHEXT=.EXE;.EVIL", L"windir=C:\\u"}, .own = {L"windir=C:\\w"},
         .expected = {L"windir=C:\\w"}, .replaced = {L"PATHEXT", L"windir"}},
        {.what = "equal values under another letter case of the name are no replacement",
         .user = {L"tmp=C:\\w\\Temp", L"=C:=C:\\u"}, .own = {L"TMP=C:\\w\\Temp", L"SystemRoot=C:\\w"},
         .expected = {L"=C:=C:\\u", L"SystemRoot=C:\\w", L"TMP=C:\\w\\Temp"}, .replaced = {}},
        {.what = "an empty user block gets the checker's system variables",
         .user = {}, .own = {L"SystemDrive=C:", L"UNRELATED=1"}, .expected = {L"SystemDrive=C:"}, .replaced = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zivo::SEnvironmentMerge merge = zivo::KeepOwnVariables(c.user, c.own, names);
        EXPECT_EQ(merge.variables, c.expected);
        EXPECT_EQ(merge.replaced, c.replaced);
    }
}

TEST(EnvironmentMerge, BlockAndVariablesRoundTrip) {
    const Vars vars = {L"=C:=C:\\x", L"A=1", L"B=two words"};
    const std::wstring block = zivo::EnvironmentBlock(vars);
    EXPECT_EQ(zivo::VariablesOfBlock(block.c_str()), vars);
    EXPECT_EQ(zivo::VariablesOfBlock(nullptr), Vars{});
    EXPECT_EQ(zivo::VariableName(L"=C:=C:\\x"), L"=C:");
}

} // namespace
