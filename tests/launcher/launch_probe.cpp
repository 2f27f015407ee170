// Stands in for the checker in launcher tests: records where and how it was started
// into the file named by ZIVO_PROBE_RECORD (UTF-16LE, one "key=value" a line), says
// so on its standard output, waits (at most a minute) until the file named by
// ZIVO_PROBE_WAIT_FOR exists, when that is set, and exits with ZIVO_PROBE_EXIT_CODE
// (default 0).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fnv_hash.h"

namespace {

std::wstring Env(const wchar_t* pszName) {
    wchar_t szValue[1024] = {};
    const DWORD cch = GetEnvironmentVariableW(pszName, szValue, 1024);
    return cch > 0 && cch < 1024 ? szValue : L"";
}

struct ProcessEntry {
    DWORD parent;
    std::wstring exe;
};

std::map<DWORD, ProcessEntry> Processes() {
    std::map<DWORD, ProcessEntry> processes;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return processes;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        processes[entry.th32ProcessID] = {entry.th32ParentProcessID, entry.szExeFile};
    CloseHandle(snapshot);
    return processes;
}

unsigned long long HashFile(const std::wstring& path) {
    unsigned long long hash = launcher_test::kFnvStart;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    unsigned char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        hash = launcher_test::Fnv1a(hash, buffer, read);
    CloseHandle(file);
    return hash;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring record;
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    record += L"cwd=" + std::wstring(cwd) + L"\n";
    record += L"cmdline=" + std::wstring(GetCommandLineW()) + L"\n";
    for (int i = 1; i < argc; ++i) record += L"arg=" + std::wstring(argv[i]) + L"\n";
    // The search path the script ran with, and whether the current folder was left out of it.
    record += L"path=" + Env(L"PATH") + L"\n";
    record += L"nodefault=" + Env(L"NoDefaultCurrentDirectoryInExePath") + L"\n";
    // What the launcher told its child of a planned deployment.
    record += L"planned=" + Env(L"ZIVO_PLANNED_DEPLOYMENT") + L"\n";

    const auto processes = Processes();
    DWORD pid = GetCurrentProcessId();
    for (const wchar_t* key : {L"parent", L"grandparent"}) {
        const auto self = processes.find(pid);
        if (self == processes.end()) break;
        pid = self->second.parent;
        const auto parent = processes.find(pid);
        record += std::wstring(key) + L"=" + std::to_wstring(pid) + L" " +
                  (parent == processes.end() ? L"?" : parent->second.exe) + L"\n";
    }

    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW(L"*", &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const unsigned long long size =
                (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            wchar_t line[MAX_PATH + 64] = {};
            swprintf(line, MAX_PATH + 64, L"file=%ls %llu %016llx\n", data.cFileName, size,
                     HashFile(data.cFileName));
            record += line;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }

    const std::wstring recordPath = Env(L"ZIVO_PROBE_RECORD");
    if (!recordPath.empty()) {
        HANDLE out = CreateFileW(recordPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(out, record.data(), static_cast<DWORD>(record.size() * sizeof(wchar_t)), &written, nullptr);
            CloseHandle(out);
        }
    }
    std::printf("launch probe ran\n");
    std::fflush(stdout);
    const std::wstring waitFor = Env(L"ZIVO_PROBE_WAIT_FOR");
    for (int i = 0; !waitFor.empty() && i < 600 && GetFileAttributesW(waitFor.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    const std::wstring exitCode = Env(L"ZIVO_PROBE_EXIT_CODE");
    return exitCode.empty() ? 0 : static_cast<int>(std::wcstoul(exitCode.c_str(), nullptr, 10));
}
