// The instance mutex's choice of name and of what counts as another launcher, with
// stand-ins for the system's namespace calls: Wine has no private namespaces (its
// boundary call is a stub that gives none), so the Windows path is tested here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance_mutex.h"

namespace {

// What the stand-ins answer and what they were asked.
struct Stage {
    bool boundary = true;          // a boundary descriptor is given
    DWORD namespaceError = 0;      // CreatePrivateNamespace's failure (0: it makes one)
    bool opens = true;             // OpenPrivateNamespace succeeds
    std::vector<std::wstring> heldByOthers = {};  // mutex names that exist already
    std::vector<std::wstring> mutexes = {};       // names asked for, in order
    int namespacesClosed = 0;
};
Stage g_stage;
HANDLE const kBoundary = reinterpret_cast<HANDLE>(0x1000);
HANDLE const kNamespace = reinterpret_cast<HANDLE>(0x2000);

HANDLE WINAPI FakeCreateBoundary(LPCWSTR, ULONG) { return g_stage.boundary ? kBoundary : nullptr; }
BOOL WINAPI FakeAddSid(HANDLE*, PSID) { return TRUE; }
VOID WINAPI FakeDeleteBoundary(HANDLE) {}
HANDLE WINAPI FakeCreateNamespace(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) {
    SetLastError(g_stage.namespaceError);
    return g_stage.namespaceError == 0 ? kNamespace : nullptr;
}
HANDLE WINAPI FakeOpenNamespace(LPVOID, LPCWSTR) {
    SetLastError(g_stage.opens ? 0 : ERROR_ACCESS_DENIED);
    return g_stage.opens ? kNamespace : nullptr;
}
BOOLEAN WINAPI FakeCloseNamespace(HANDLE, ULONG) {
    ++g_stage.namespacesClosed;
    return TRUE;
}
// A real, unnamed mutex: the name only decides the answer.
HANDLE WINAPI FakeCreateMutex(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
    g_stage.mutexes.push_back(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    bool held = false;
    for (const auto& other : g_stage.heldByOthers) held = held || other == name;
    SetLastError(held ? ERROR_ALREADY_EXISTS : 0);
    return mutex;
}

SInstanceMutexApi Fakes(bool withNamespaceCalls) {
    SInstanceMutexApi api;
    if (withNamespaceCalls) {
        api.createBoundary = FakeCreateBoundary;
        api.addSidToBoundary = FakeAddSid;
        api.deleteBoundary = FakeDeleteBoundary;
        api.createNamespace = FakeCreateNamespace;
        api.openNamespace = FakeOpenNamespace;
        api.closeNamespace = FakeCloseNamespace;
    }
    api.createMutex = FakeCreateMutex;
    return api;
}

TEST(InstanceMutex, AUserHoldingTheGlobalNameStopsNoLauncherThatHasItsNamespace) {
    struct Case {
        const char* what;
        bool calls;
        Stage stage;
        std::wstring name;
        bool heldElsewhere;
        std::vector<std::wstring> asked;
    };
    const std::wstring global = kInstanceMutexName, own = kInstanceMutexPrivateName;
    const Case cases[] = {
        {.what = "a user took the global name first: it no longer refuses the package",
         .calls = true, .stage = {.heldByOthers = {global}}, .name = own, .heldElsewhere = false,
         .asked = {own, global}},
        {.what = "another launcher holds the private name",
         .calls = true, .stage = {.namespaceError = ERROR_ALREADY_EXISTS, .heldByOthers = {own, global}},
         .name = own, .heldElsewhere = true, .asked = {own, global}},
        {.what = "the namespace exists and cannot be opened: out of reach, as a denied mutex",
         .calls = true, .stage = {.namespaceError = ERROR_ALREADY_EXISTS, .opens = false}, .name = own,
         .heldElsewhere = true, .asked = {}},
        {.what = "no boundary (Wine's stub): the global name, as before",
         .calls = true, .stage = {.boundary = false, .heldByOthers = {global}}, .name = global,
         .heldElsewhere = true, .asked = {global}},
        {.what = "a system without the calls: the global name", .calls = false, .stage = {}, .name = global,
         .heldElsewhere = false, .asked = {global}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_stage = c.stage;
        {
            const CInstanceMutex mutex(Fakes(c.calls));
            EXPECT_EQ(mutex.Name(), c.name);
            EXPECT_EQ(mutex.IsHeldElsewhere() != FALSE, c.heldElsewhere);
            EXPECT_EQ(g_stage.mutexes, c.asked);
        }
        EXPECT_EQ(g_stage.namespacesClosed, c.name == own && !(c.stage.namespaceError && !c.stage.opens) ? 1 : 0);
    }
}

} // namespace
