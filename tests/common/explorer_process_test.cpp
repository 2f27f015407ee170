// Which explorer.exe may lend its user's token: a table over process facts.
#include <gtest/gtest.h>

#include "explorer_process.h"

namespace {

const std::vector<std::wstring> kImages = {L"C:\\Windows\\explorer.exe",
                                          L"C:\\Windows\\system32\\explorer.exe"};

TEST(ExplorerProcess, OnlyTheWindowsFoldersExplorerInTheSessionAskedFor) {
    const struct {
        std::vector<SExplorerCandidate> candidates;
        DWORD session;
        DWORD chosen;
    } cases[] = {
        {{{100, 1, L"C:\\Windows\\explorer.exe"}}, 1, 100},
        {{{100, 1, L"c:\\WINDOWS\\EXPLORER.EXE"}}, 1, 100},
        // A user's own program of that name, in any folder, comes first in the list.
        {{{50, 1, L"C:\\Users\\u\\AppData\\Local\\Temp\\explorer.exe"},
          {100, 1, L"C:\\Windows\\explorer.exe"}}, 1, 100},
        {{{50, 1, L"C:\\Windows\\System32\\explorer.exe"}}, 1, 50},
        {{{50, 1, L"C:\\Windows\\SysWOW64\\explorer.exe"}}, 1, 0},
        {{{50, 1, L"C:\\Windows\\Temp\\explorer.exe"}}, 1, 0},
        {{{50, 1, L"C:\\Windows\\explorer.exe.bak"}}, 1, 0},
        {{{50, 1, L"C:\\Windows\\explorer.ex"}}, 1, 0},
        {{{50, 1, L"D:\\Windows\\explorer.exe"}}, 1, 0},
        {{{50, 1, L""}}, 1, 0},  // image unreadable
        // Another session's desktop belongs to another user.
        {{{200, 2, L"C:\\Windows\\explorer.exe"}, {100, 1, L"C:\\Windows\\explorer.exe"}}, 1, 100},
        {{{200, 2, L"C:\\Windows\\explorer.exe"}}, 1, 0},
        {{{0, 1, L"C:\\Windows\\explorer.exe"}}, 1, 0},
        {{}, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseExplorer(c.candidates, c.session, kImages), c.chosen)
            << c.candidates.size() << " candidates, first " << c.candidates.empty();
    EXPECT_EQ(ChooseExplorer({{100, 1, L"C:\\Windows\\explorer.exe"}}, 1, {}), 0u);
    EXPECT_EQ(ChooseExplorer({{100, 1, L""}}, 1, {L""}), 0u);
}

} // namespace
