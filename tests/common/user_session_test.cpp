/*
 * Tests locating the desktop shell process, taking its token and impersonating its user. The
 * helpers read a token's user SID as raw bytes and a process's executable name from a process
 * snapshot. Since the desktop user runs the tests, every token obtained must carry the same SID as
 * the test process itself. Candidate checks cover the image path, the session and the process id,
 * each refused on its own.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "handles.h"
#include "explorer_process.h"
#include "impersonate_user.h"
#include "system_folders.h"

namespace {

// The first call only learns the needed size; on a failing second call the result is empty, and
// the SID bytes are copied out so that they can be compared by value.
std::vector<BYTE> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    const BYTE* sid = static_cast<const BYTE*>(user->User.Sid);
    return std::vector<BYTE>(sid, sid + GetLengthSid(user->User.Sid));
}

std::vector<BYTE> OwnUserSid() {
    zivo::CHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
    return TokenUserSid(token.Get());
}

// Walks a process snapshot and returns the bare executable name of pid, or empty when no process
// has that id.
std::wstring ExeNameOf(DWORD pid) {
    zivo::CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry))
        if (entry.th32ProcessID == pid) return entry.szExeFile;
    return {};
}

TEST(UserSession, FindsExplorerProcesses) {
    // Preloaded with a dummy id to prove that FindExplorerProcesses empties the list before
    // filling it.
    std::vector<DWORD> ids = {12345};
    ASSERT_TRUE(FindExplorerProcesses(ids));
    ASSERT_FALSE(ids.empty()) << "the Wine desktop (explorer.exe) is not running";
    for (DWORD id : ids) {
        EXPECT_NE(id, 12345u) << "the list is emptied first";
        EXPECT_EQ(_wcsicmp(ExeNameOf(id).c_str(), L"explorer.exe"), 0);
    }
}

DWORD OwnSession() {
    // Stays -1 if the session lookup fails.
    DWORD session = static_cast<DWORD>(-1);
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

TEST(UserSession, ExplorerTokenIsPrimaryTokenOfDesktopUser) {
    HANDLE raw = nullptr;
    ASSERT_TRUE(GetExplorerToken(OwnSession(), &raw));
    zivo::CHandle token(raw);
    // Starts as the impersonation type so that a call that left it untouched could not pass.
    TOKEN_TYPE type = TokenImpersonation;
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token.Get(), TokenType, &type, sizeof(type), &size));
    EXPECT_EQ(type, TokenPrimary);
    EXPECT_EQ(TokenUserSid(token.Get()), OwnUserSid());
}

// Wine's desktop is System32's explorer.exe in this session.
TEST(UserSession, ExplorerCandidatesReadTheDesktopsSessionAndImage) {
    const std::vector<SExplorerCandidate> candidates = ExplorerCandidates();
    ASSERT_FALSE(candidates.empty()) << "the Wine desktop (explorer.exe) is not running";
    const DWORD chosen = ChooseExplorer(candidates, OwnSession(), SystemExplorerImages());
    // The message narrows the image path character by character, so only its ASCII part prints
    // readably.
    EXPECT_NE(chosen, 0u) << "image " << std::string(candidates.front().strImagePath.begin(),
                                                      candidates.front().strImagePath.end());
    EXPECT_EQ(ExeNameOf(chosen), L"explorer.exe");
}

// Another program a user named explorer.exe, or the desktop of another session,
// lends no token; a candidate whose id is in fact another process's is checked
// through its handle and refused.
TEST(UserSession, ExplorerTokenOnlyFromTheSystemsExplorerInTheSessionAskedFor) {
    const std::vector<SExplorerCandidate> real = ExplorerCandidates();
    const DWORD session = OwnSession();
    const DWORD desktop = ChooseExplorer(real, session, SystemExplorerImages());
    ASSERT_NE(desktop, 0u);
    std::wstring image;
    for (const SExplorerCandidate& candidate : real)
        if (candidate.dwProcessId == desktop) image = candidate.strImagePath;
    HANDLE raw = nullptr;
    // Right id and session but an image outside the system folders: refused.
    EXPECT_FALSE(GetExplorerTokenFrom({{desktop, session, L"C:\\users\\x\\Temp\\explorer.exe"}},
                                      session, &raw));
    EXPECT_FALSE(GetExplorerTokenFrom({{desktop, session + 1, image}}, session, &raw));
    EXPECT_FALSE(GetExplorerToken(session + 1, &raw));
    // The checker's own id dressed as the desktop.
    EXPECT_FALSE(GetExplorerTokenFrom({{GetCurrentProcessId(), session, image}}, session, &raw));
    // None of the refusals may hand out a handle.
    EXPECT_EQ(raw, nullptr);
    ASSERT_TRUE(GetExplorerTokenFrom({{desktop, session, image}}, session, &raw));
    zivo::CHandle token(raw);
    EXPECT_EQ(TokenUserSid(token.Get()), OwnUserSid());
}

TEST(UserSession, UserTokenForOwnSession) {
    HANDLE raw = nullptr;
    // The test expects a session of -1 to yield a token of the test's own user, and a null output
    // pointer to make the call fail.
    ASSERT_TRUE(GetUserToken(static_cast<DWORD>(-1), &raw));
    zivo::CHandle token(raw);
    EXPECT_EQ(TokenUserSid(token.Get()), OwnUserSid());
    EXPECT_FALSE(GetUserToken(static_cast<DWORD>(-1), nullptr));
}

TEST(UserSession, ImpersonationLastsForTheObjectsLifetime) {
    {
        // The constructor impersonates; the destructor at the end of this scope must revert the
        // thread.
        CImpersonateUser impersonate;
        ASSERT_TRUE(impersonate.m_bImpersonated);
        ASSERT_NE(impersonate.m_hToken, nullptr);
        zivo::CHandle threadToken;
        ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, threadToken.Receive()));
        EXPECT_EQ(TokenUserSid(threadToken.Get()), OwnUserSid());
    }
    HANDLE after = nullptr;
    // ERROR_NO_TOKEN after the scope shows the thread is back on the process token.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &after));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

} // namespace
