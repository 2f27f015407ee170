#pragma once
// Acting as the logged-on interactive user from an elevated process.
#include <windows.h>
#include <vector>

#include "explorer_process.h"
#include "process_snapshot.h"

// For the span of one operation on the stack: the calling thread impersonates the
// user of this process's session while the object lives, when such a user is found.
class CImpersonateUser {
public:
    CImpersonateUser();
    virtual ~CImpersonateUser();
    CImpersonateUser(const CImpersonateUser&) = delete;
    CImpersonateUser& operator=(const CImpersonateUser&) = delete;

    BOOL m_bImpersonated;
    HANDLE m_hToken;
};

// dwSessionId (DWORD)-1 stands for the session of the current process. Falls back
// to the explorer token of that session when the terminal services refuse. The caller closes *phToken.
BOOL GetUserToken(DWORD dwSessionId, HANDLE* phToken);

// Primary token of the owner of the system's explorer.exe running in
// dwSessionId (see explorer_process.h). The caller closes *phToken; it is
// untouched on failure.
BOOL GetExplorerToken(DWORD dwSessionId, HANDLE* phToken);
// The same over a given list of candidates (the process list's seam). The chosen
// process is checked again through its handle, so a process that got its id
// meanwhile is not taken.
BOOL GetExplorerTokenFrom(const std::vector<SExplorerCandidate>& candidates, DWORD dwSessionId,
                          HANDLE* phToken);

// Whether the terminal services hand out the token of the user at the console
// (they do for the local system account while someone is logged on there). The
// token itself is closed at once.
BOOL HasConsoleUserToken();
