/*
 * Tests how an environment is put together for a program started for the console user, and that an
 * environment block and its list of variables convert into each other. The first test is a table
 * of cases. Each case gives the checker's own variables, the user's block, the merged list
 * expected and the names expected to be taken. Each case runs TakeUserVariables over the program's
 * own list of profile variable names and compares both results.
 */
#include <gtest/gtest.h>

#include "environment_block.h"

namespace {

using Vars = std::vector<std::wstring>;

// A program started as SYSTEM for a console user has the checker's own
// environment; only the user's profile variables come from the user's block.
TEST(EnvironmentMerge, OnlyProfileVariablesComeFromTheUser) {
    // own is the checker's environment, user the user's block, expected the merged result and
    // taken the names reported as taken from the user, each in the order the comparison demands.
    struct Case {
        const char* what;
        Vars own, user, expected, taken;
    };
    // The cases rely on this list holding USERPROFILE, APPDATA, HOMEDRIVE, HOMEPATH, USERNAME and
    // USERDOMAIN, and on it leaving out HOMESHARE, LOGONSERVER, TEMP and Path.
    const Vars names = zivo::kUserProfileVariableNames;
    // In the third case, "USERPROFILE" has no '=' and "USERPROFILE2" and "USERNAMEX" are longer
    // names, so none of them is taken. The empty-valued "username=" is taken and reported as
    // USERNAME, and the user's "AppData" replaces the checker's "appdata". The expected lists are
    // in case-insensitive name order.
    const Case cases[] = {
        {.what = "a profiler, a compatibility layer and the user's programs and folders stay out",
         .own = {L"ComSpec=C:\\w\\system32\\cmd.exe", L"PATH=C:\\w\\system32", L"TEMP=C:\\w\\Temp",
                 L"USERPROFILE=C:\\w\\system32\\config\\systemprofile"},
         .user = {L"APPDATA=C:\\u\\r", L"COR_ENABLE_PROFILING=1", L"COR_PROFILER={0}", L"ComSpec=C:\\u\\evil.exe",
                  L"Path=C:\\u\\bin", L"TEMP=C:\\u\\t", L"USERPROFILE=C:\\u", L"__COMPAT_LAYER=RunAsAdmin"},
         .expected = {L"APPDATA=C:\\u\\r", L"ComSpec=C:\\w\\system32\\cmd.exe", L"PATH=C:\\w\\system32",
                      L"TEMP=C:\\w\\Temp", L"USERPROFILE=C:\\u"},
         .taken = {L"USERPROFILE", L"APPDATA"}},
        {.what = "every profile variable the user has is taken; one the user lacks is not left the system's",
         .own = {L"HOMEDRIVE=C:", L"HOMEPATH=\\w", L"LOCALAPPDATA=C:\\s\\l", L"USERDOMAIN=WORKGROUP",
                 L"USERNAME=SYSTEM"},
         .user = {L"HOMEDRIVE=H:", L"HOMEPATH=\\", L"HOMESHARE=\\\\srv\\u", L"LOGONSERVER=\\\\srv",
                  L"USERDOMAIN=CORP", L"USERNAME=alice"},
         .expected = {L"HOMEDRIVE=H:", L"HOMEPATH=\\", L"USERDOMAIN=CORP", L"USERNAME=alice"},
         .taken = {L"HOMEDRIVE", L"HOMEPATH", L"USERNAME", L"USERDOMAIN"}},
        {.what = "names match in any letter case, and only whole names that carry a value",
         .own = {L"=C:=C:\\w", L"Path=C:\\w", L"appdata=C:\\s"},
         .user = {L"=C:=C:\\u", L"AppData=C:\\u\\r", L"USERPROFILE", L"USERPROFILE2=C:\\x", L"USERNAMEX=x",
                  L"username="},
         .expected = {L"=C:=C:\\w", L"AppData=C:\\u\\r", L"Path=C:\\w", L"username="},
         .taken = {L"APPDATA", L"USERNAME"}},
        {.what = "an empty user block leaves the checker's environment without a profile",
         .own = {L"SystemDrive=C:", L"USERPROFILE=C:\\s", L"UNRELATED=1"}, .user = {},
         .expected = {L"SystemDrive=C:", L"UNRELATED=1"}, .taken = {}},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's description.
        SCOPED_TRACE(c.what);
        const zivo::SEnvironmentMerge merge = zivo::TakeUserVariables(c.own, c.user, names);
        // Vector equality is order-sensitive, so the merge must return variables in exactly the
        // expected order.
        EXPECT_EQ(merge.variables, c.expected);
        EXPECT_EQ(merge.taken, c.taken);
    }
}

TEST(EnvironmentMerge, BlockAndVariablesRoundTrip) {
    const Vars vars = {L"=C:=C:\\x", L"A=1", L"B=two words"};
    const std::wstring block = zivo::EnvironmentBlock(vars);
    // Reading starts at the block's raw buffer pointer, so the wstring must carry the separators
    // EnvironmentBlock put between the variables.
    EXPECT_EQ(zivo::VariablesOfBlock(block.c_str()), vars);
    // A null block gives an empty list rather than failing.
    EXPECT_EQ(zivo::VariablesOfBlock(nullptr), Vars{});
    // A name that starts with '=' ends at the second '=', so the per-drive entry "=C:=C:\x" is
    // named "=C:".
    EXPECT_EQ(zivo::VariableName(L"=C:=C:\\x"), L"=C:");
}

} // namespace
