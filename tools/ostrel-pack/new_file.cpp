/*
 * Handles the operating-system side of writing a file that replaces another. It creates a file
 * only where no name is taken, pushes its data and then its folder's entries to disk, renames it
 * over the target, and makes tokens for temporary names. On Windows the calls use wide-path Win32
 * functions, and failures become errno values so callers can test errno the same way on both
 * platforms; elsewhere plain POSIX calls do the work. FlushToDisk belongs before RenameOver, so
 * that the replacing name never points at data still only in memory.
 */
#include "new_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ostrel_pack {

#ifdef _WIN32

namespace {

// Only a few errno values are told apart by callers, so several Win32 codes fold into each one:
// both "exists" codes become EEXIST, whichever the system reports for a taken name, and any code
// not listed becomes EIO.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// The system's message for an error code, as UTF-8 on one line.
std::string SystemErrorText(DWORD error) {
    wchar_t wide[512];
    // FormatMessageW returns 0 when it has no text, so length 0 yields an empty string and the
    // numeric fallback below.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  wide, sizeof wide / sizeof wide[0], nullptr);
    std::string text = zivo::BytesFromWide(CP_UTF8, std::wstring_view(wide, length));
    // Messages end in ".\r\n"; ours go on after them.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // When the system has no text for the code, or trimming left nothing, the message is "error "
    // followed by the code's number.
    return text.empty() ? "error " + std::to_string(error) : text;
}

} // namespace

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    // CREATE_NEW fails when anything already has the name, which ErrnoOf reports as EEXIST.
    // FILE_SHARE_READ still lets other readers open the file while it is being written.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    // Once _open_osfhandle succeeds, the descriptor owns the handle. On failure the handle is
    // still this function's, so it is closed here and errno is set by hand, because the call gives
    // no Win32 error to map.
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    // Closing the descriptor when _fdopen fails also closes the handle behind it, so nothing leaks
    // and the caller sees nullptr.
    if (!file) _close(descriptor);
    return file;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
    // MOVEFILE_REPLACE_EXISTING gives rename-over behaviour; without it the move fails whenever to
    // already exists.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    reason = SystemErrorText(GetLastError());
    return false;
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    // fflush only hands the C buffer to the system; FlushFileBuffers asks the system to write its
    // cache to the device.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = EIO;
        return false;
    }
    return true;
}

// NTFS journals its folders; a rename needs no flush of its own.
void FlushFolderToDisk(const std::filesystem::path&) {}

static uint64_t ProcessId() { return GetCurrentProcessId(); }

#else

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    // O_EXCL with O_CREAT makes open fail with EEXIST when anything, even a symbolic link, is at
    // the path. O_CLOEXEC keeps the descriptor out of child processes, and 0666 is narrowed by the
    // umask.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor == -1) return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) close(descriptor);
    return file;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
    // On POSIX std::rename replaces an existing target in one step, so the name never points at
    // nothing.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

bool FlushToDisk(std::FILE* file) {
    // fsync runs only if fflush succeeded; errno is left by whichever call failed.
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

void FlushFolderToDisk(const std::filesystem::path& folder) {
    // A path with no folder part means the current directory. The fsync of the folder records the
    // rename, and any failure is ignored because this step is best effort.
    int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor == -1) return;
    fsync(descriptor);
    close(descriptor);
}

static uint64_t ProcessId() { return static_cast<uint64_t>(getpid()); }

#endif

uint64_t UniqueToken() {
    // Shared by all threads; fetch_add gives each call its own counter value, so two calls in the
    // same clock tick still differ.
    static std::atomic<uint64_t> counter{0};
    // splitmix64 over the clock, the process id and a counter: distinct inputs give
    // distinct outputs, and a name that is still taken is only tried again.
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (ProcessId() << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // The multiply and xor-shift rounds spread the input bits over the whole result, so nearby
    // clock readings give unrelated tokens.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace ostrel_pack
