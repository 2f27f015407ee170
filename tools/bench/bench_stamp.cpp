// Benchmark probe: the command a package runs. Writes the time it started (system
// time in 100 ns units since 1601) into the file it is given, so the launcher's
// extraction is timed up to the start of its command, without its exit poll.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    FILE* out = _wfopen(argv[1], L"w");
    if (!out) return 1;
    std::fprintf(out, "%llu\n", ticks);
    return std::fclose(out) == 0 ? 0 : 1;
}
