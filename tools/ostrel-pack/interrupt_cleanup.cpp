#include "interrupt_cleanup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace ostrel_pack {
namespace {

// Changed only while the handlers are held off, so they never see half a path.
std::filesystem::path::string_type g_fileToRemove;

} // namespace

#ifdef _WIN32

namespace {

// The console handler runs on a thread of its own: the lock keeps it out while the
// main thread changes the record, and it never gives the lock back, so nothing is
// renamed after it has deleted.
SRWLOCK g_lock = SRWLOCK_INIT;

// What Windows' own handler ends a process with on Ctrl-C; Wine's ends it with 0,
// which a script would take for success.
constexpr UINT kInterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        AcquireSRWLockExclusive(&g_lock);
        // Opened with delete sharing: the name goes now, the data when the process ends.
        if (!g_fileToRemove.empty()) DeleteFileW(g_fileToRemove.c_str());
        ExitProcess(kInterruptedExitCode);
    default:
        return FALSE;
    }
}

} // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

CInterruptHold::CInterruptHold() { AcquireSRWLockExclusive(&g_lock); }
CInterruptHold::~CInterruptHold() { ReleaseSRWLockExclusive(&g_lock); }

#else

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

void OnSignal(int signal) {
    if (!g_fileToRemove.empty()) unlink(g_fileToRemove.c_str());
    // Ends the way the signal would have, once this handler returns, so the caller
    // sees which signal it was.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = HandledSignals();  // one handler at a time
    for (int signal : kSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

CInterruptHold::CInterruptHold() {
    sigset_t handled = HandledSignals();
    sigprocmask(SIG_BLOCK, &handled, &m_previous);
}

CInterruptHold::~CInterruptHold() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

#endif

void SetFileToRemoveOnInterrupt(const std::filesystem::path& path) { g_fileToRemove = path.native(); }

} // namespace ostrel_pack
