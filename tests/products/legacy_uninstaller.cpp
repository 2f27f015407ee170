// Stand-in for the InstallShield uninstaller of a legacy edition, registered as
// "<this program>" -p{CODE} under Uninstall\InstallShield_{CODE} (32-bit view).
// Like the real one it hands the work to a copy of itself and exits at once; the
// copy removes the product a couple of seconds later, so a caller that does not
// wait for processes left behind judges too early.
//   -s -f1"FILE"  silent: removes only when FILE answers this product's
//                 MessageBox with 6 (Yes) and names its dialog order
//   (no -s)       asks with a message box titled "Legacy uninstall"
//   -leave        also starts sleeper.exe from its own folder, a child that
//                 outlives the removal by an hour (as a tray program would)
// What it removes, read from its uninstall entry: the key named by the value
// "ProductKey" (HKLM, 32-bit view), the folder in "InstallLocation", then the entry.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "record_call.h"

namespace {

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_";

struct Options {
    std::wstring code;
    std::wstring responseFile;
    bool silent = false;
    bool child = false;
    bool leave = false;
};

Options ReadOptions() {
    Options options;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"-p", 0) == 0) options.code = arg.substr(2);
        else if (arg.rfind(L"-f1", 0) == 0) options.responseFile = arg.substr(3);
        else if (arg == L"-s") options.silent = true;
        else if (arg == L"-child") options.child = true;
        else if (arg == L"-leave") options.leave = true;
    }
    LocalFree(argv);
    return options;
}

bool ResponseFileApproves(const Options& options) {
    if (options.responseFile.empty()) return false;
    wchar_t first[128] = L"";
    GetPrivateProfileStringW((options.code + L"-DlgOrder").c_str(), L"Dlg0", L"", first, 128,
                             options.responseFile.c_str());
    const UINT answer = GetPrivateProfileIntW((options.code + L"-MessageBox-0").c_str(), L"Result",
                                              0, options.responseFile.c_str());
    return first[0] != L'\0' && answer == 6;
}

std::wstring EntryValue(const std::wstring& entry, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return {};
    wchar_t value[MAX_PATH] = L"";
    DWORD size = sizeof(value) - sizeof(wchar_t);
    const LONG result = RegGetValueW(key, nullptr, name,
                                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                     value, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

void RemoveProduct(const std::wstring& code) {
    const std::wstring entry = kUninstallRoot + code;
    const std::wstring productKey = EntryValue(entry, L"ProductKey");
    std::wstring folder = EntryValue(entry, L"InstallLocation");
    if (!productKey.empty()) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey.c_str(), 0,
                          KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, productKey.c_str(), KEY_WOW64_32KEY, 0);
        }
    }
    if (!folder.empty()) {
        while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        folder.push_back(L'\0');  // the operation takes a list ended by two zeros
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = folder.c_str();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        SHFileOperationW(&op);
    }
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), KEY_WOW64_32KEY, 0);
}

bool Start(const std::wstring& program, const std::wstring& args) {
    std::wstring commandLine = L"\"" + program + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool StartChild(const std::wstring& code) { return Start(stand_in::OwnPath(), L"-child -p" + code); }

bool StartSleeper() {
    std::wstring folder = stand_in::OwnPath();
    folder.resize(folder.find_last_of(L'\\') + 1);
    return Start(folder + L"sleeper.exe", L"left-behind");
}

} // namespace

int wmain() {
    stand_in::RecordCall();
    const Options options = ReadOptions();
    if (options.code.empty()) return 2;
    if (options.child) {
        Sleep(2000);
        RemoveProduct(options.code);
        return 0;
    }
    const bool approved =
        options.silent ? ResponseFileApproves(options)
                       : MessageBoxW(nullptr, (L"Remove " + options.code + L"?").c_str(),
                                     L"Legacy uninstall", MB_YESNO) == IDYES;
    if (!approved) return 1;
    if (options.leave && !StartSleeper()) return 1;
    return StartChild(options.code) ? 0 : 1;
}
