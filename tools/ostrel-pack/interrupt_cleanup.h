#pragma once
// The temporary file the tool is writing is removed when the tool is interrupted
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and closing the console),
// so an interrupted build leaves nothing beside its output.
#include <filesystem>

#ifndef _WIN32
#include <signal.h>
#endif

namespace ostrel_pack {

// Installs the handlers; main calls it once, before any command runs. A signal the
// tool was started with ignored stays ignored.
void InstallInterruptCleanup();

// Holds the handlers off while it lives, so that creating a temporary file and
// recording it, or renaming it and forgetting it, is one step for them. Not nested.
class CInterruptHold {
public:
    CInterruptHold();
    ~CInterruptHold();
    CInterruptHold(const CInterruptHold&) = delete;
    CInterruptHold& operator=(const CInterruptHold&) = delete;
private:
#ifndef _WIN32
    sigset_t m_previous;
#endif
};

// The one file the handlers remove (the tool writes one file at a time); an empty
// path: none. Call while holding a CInterruptHold.
void SetFileToRemoveOnInterrupt(const std::filesystem::path& path);

} // namespace ostrel_pack
