// The system's process list as plain data, and the decisions taken over it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handles.h"
#include "impersonate_user.h"
#include "module_info.h"
#include "process_snapshot.h"

namespace {

using zivo::ProcessEntry;

// Entries are process id, parent id and image name. The list holds a process that names itself as
// parent, one whose parent 999 is absent, and names that merely contain "explorer.exe".
const std::vector<ProcessEntry> kProcesses = {
    {4, 0, L"System"},
    {100, 4, L"explorer.exe"},
    {200, 100, L"EXPLORER.EXE"},
    {300, 300, L"self-parented.exe"},
    {400, 100, L"explorer.exe.bak"},
    {500, 999, L"myexplorer.exe"},
    {600, 200, L"Explorer.Exe"},
};

TEST(ProcessSnapshot, ChildrenByParentId) {
    // Each case is a parent id and whether any other entry names it as its parent.
    const struct {
        DWORD dwParentId;
        bool bHasChild;
    } cases[] = {
        {4, true},
        {100, true},
        {200, true},
        {300, false},  // naming itself is no child
        {600, false},
        {999, true},   // a parent that is gone still has its children
        {12345, false},
    };
    for (const auto& c : cases) EXPECT_EQ(zivo::HasChildOf(kProcesses, c.dwParentId), c.bHasChild) << c.dwParentId;
    // An empty list has no children for any id.
    EXPECT_FALSE(zivo::HasChildOf({}, 4));
}

TEST(ProcessSnapshot, ExplorerProcessesByWholeNameInAnyCase) {
    // The ids come back in list order. 400 and 500 are left out because only the whole name, in
    // any letter case, counts.
    EXPECT_EQ(ExplorerProcessIds(kProcesses), (std::vector<DWORD>{100, 200, 600}));
    EXPECT_TRUE(ExplorerProcessIds({}).empty());
}

// The returned pointer points into the vector and holds only while that vector is unchanged.
const ProcessEntry* Find(const std::vector<ProcessEntry>& processes, DWORD dwProcessId) {
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [&](const ProcessEntry& p) { return p.dwProcessId == dwProcessId; });
    return found == processes.end() ? nullptr : &*found;
}

TEST(ProcessSnapshot, ListsThisProcessAndAChildItStarts) {
    std::wstring strSelf = GetModulePath();
    ASSERT_FALSE(strSelf.empty());
    // A suspended copy of this program: a child that runs no code of its own.
    std::wstring strCommandLine = L"\"" + strSelf + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // The child is started suspended, so it is still present when the snapshot is taken and runs
    // none of its own code.
    ASSERT_TRUE(::CreateProcessW(strSelf.c_str(), strCommandLine.data(), nullptr, nullptr, FALSE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &info));
    const zivo::CHandle child(info.hProcess);
    const zivo::CHandle thread(info.hThread);

    // A leftover entry shows whether SnapshotProcesses empties the list before filling it.
    std::vector<ProcessEntry> processes = {{1, 2, L"left over"}};
    // The child is ended only after the snapshot. The result is asserted after cleanup, so a
    // failed snapshot does not leave a suspended child behind.
    const BOOL bTaken = zivo::SnapshotProcesses(processes);
    ::TerminateProcess(child.Get(), 0);
    ::WaitForSingleObject(child.Get(), 10000);
    ASSERT_TRUE(bTaken);

    CutLastPathPart(strSelf);
    // CutLastPathPart leaves strSelf as the folder, so skipping it and its backslash gives this
    // program's file name.
    const std::wstring strExeName = GetModulePath().substr(strSelf.size() + 1);
    const ProcessEntry* pSelf = Find(processes, ::GetCurrentProcessId());
    ASSERT_NE(pSelf, nullptr);
    // Compared without regard to case, as the snapshot's spelling of the name may differ from the
    // module path's.
    EXPECT_EQ(_wcsicmp(pSelf->strExeName.c_str(), strExeName.c_str()), 0) << pSelf->strExeName;
    const ProcessEntry* pChild = Find(processes, info.dwProcessId);
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->dwParentId, ::GetCurrentProcessId());
    EXPECT_TRUE(zivo::HasChildOf(processes, ::GetCurrentProcessId()));
    EXPECT_EQ(Find(processes, 1), nullptr) << "the list is emptied first";
}

} // namespace
