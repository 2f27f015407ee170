// The command script's environment: the user's search path and its setting that
// takes the current folder off it never reach the elevated interpreter.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "environment_block.h"
#include "script_environment.h"

namespace {

using Vars = std::vector<std::wstring>;

// The search path every case expects. ScriptEnvironment builds it from the system32 and Windows
// folders passed in the loop below: system32, then the Windows folder, then Wbem under system32,
// always under the upper-case name PATH.
const wchar_t kSystemPath[] = L"PATH=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem";

// Each case gives the launcher's variables and the exact list the script must get, in order. Kept
// variables keep their order, and the system path always comes last, whatever path variables came
// before.
TEST(ScriptEnvironmentTest, SearchPathIsTheSystemFoldersOnly) {
    struct Case {
        const char* what;
        Vars launcher;
        Vars script;
    };
    // Only the part before the first '=' is a variable's name, and it is compared whole in any
    // letter case. So PATHEXT, PATH2 and "X=PATH=..." stay. "=PATH=odd" also stays, because a name
    // that begins with '=' is one of the drive folders. The current-folder setting is dropped even
    // when its value is empty.
    const Case cases[] = {
        {.what = "the user's folders on the path",
         .launcher = {L"A=1", L"Path=C:\\Users\\u\\bin;C:\\Windows\\system32", L"TEMP=C:\\Users\\u\\Temp"},
         .script = {L"A=1", L"TEMP=C:\\Users\\u\\Temp", kSystemPath}},
        {.what = "the name in any letter case, twice",
         .launcher = {L"PATH=C:\\x", L"path=C:\\y", L"PaTh=C:\\z"},
         .script = {kSystemPath}},
        {.what = "no path at all",
         .launcher = {L"A=1"},
         .script = {L"A=1", kSystemPath}},
        {.what = "the current folder taken off the search",
         .launcher = {L"NoDefaultCurrentDirectoryInExePath=1", L"nodefaultcurrentdirectoryinexepath=", L"B=2"},
         .script = {L"B=2", kSystemPath}},
        {.what = "names that only begin like them stay",
         .launcher = {L"PATHEXT=.COM;.EXE", L"PATH2=x", L"NoDefaultCurrentDirectoryInExePathX=1"},
         .script = {L"PATHEXT=.COM;.EXE", L"PATH2=x", L"NoDefaultCurrentDirectoryInExePathX=1", kSystemPath}},
        {.what = "the drive folders the system keeps",
         .launcher = {L"=C:=C:\\Users\\u", L"=PATH=odd", L"PATH=C:\\u"},
         .script = {L"=C:=C:\\Users\\u", L"=PATH=odd", kSystemPath}},
        {.what = "a value holding another assignment",
         .launcher = {L"X=PATH=C:\\u", L"PATH=C:\\u;NoDefaultCurrentDirectoryInExePath=1"},
         .script = {L"X=PATH=C:\\u", kSystemPath}},
    };
    // The case's description is streamed into each failure message, so a failing row can be told
    // apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::ScriptEnvironment(c.launcher, L"C:\\Windows\\system32", L"C:\\Windows"), c.script)
            << c.what;
}

// The expected size counts every NUL. "A=1" and "B=2" take 4 each with their terminators, plus one
// NUL for the end, which makes 9. An empty list still gives two NULs, so the block is never a bare
// empty string.
TEST(ScriptEnvironmentTest, BlockEndsEachVariableAndItselfWithANul) {
    EXPECT_EQ(zivo::EnvironmentBlock({L"A=1", L"B=2"}), std::wstring(L"A=1\0B=2\0\0", 9));
    EXPECT_EQ(zivo::EnvironmentBlock({}), std::wstring(L"\0\0", 2));
}

// The probe is removed right after the snapshot, before the check. The vector is a copy, so the
// later removal cannot affect it. Passing nullptr to SetEnvironmentVariableW deletes the variable.
TEST(ScriptEnvironmentTest, CurrentEnvironmentHoldsThisProcesssVariables) {
    SetEnvironmentVariableW(L"ZIVO_ENV_PROBE", L"seen");
    const Vars vars = zivo::CurrentEnvironment();
    SetEnvironmentVariableW(L"ZIVO_ENV_PROBE", nullptr);
    EXPECT_NE(std::find(vars.begin(), vars.end(), L"ZIVO_ENV_PROBE=seen"), vars.end());
}

} // namespace
