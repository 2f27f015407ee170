#include "child_process.h"

#include <shellapi.h>

#include "launch_command.h"

namespace ostrel {

namespace {

// The child is waited for in periods of this length.
constexpr DWORD kPollIntervalMs = 3000;

} // namespace

zivo::CHandle StartScript(const std::wstring& strInterpreter, const std::wstring& strParameters,
                          const std::wstring& strDir, HANDLE hOutput, const std::wstring& strEnvironment) {
    // Its console has no window at all: console programs the script starts share it
    // unseen, and no window (nor, under Wine, a desktop process) has to be made for it.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    if (hOutput != nullptr) {
        // The one handle the child inherits; the launcher's others are not inheritable.
        ::SetHandleInformation(hOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = hOutput;
        // Error output too: a script that fails says why where its output is.
        startup.hStdError = hOutput;
    }
    std::wstring strCommandLine = L"\"" + strInterpreter + L"\" " + strParameters;
    std::wstring strBlock = strEnvironment;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(strInterpreter.c_str(), strCommandLine.data(), nullptr, nullptr,
                          hOutput != nullptr ? TRUE : FALSE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                          strBlock.data(), strDir.c_str(), &startup, &info))
        return {};
    ::CloseHandle(info.hThread);
    return zivo::CHandle(info.hProcess);
}

BOOL StartProgram(const std::wstring& strFile, const std::wstring& strParameters, const std::wstring& strDir,
                  HANDLE* phProcess) {
    *phProcess = nullptr;
    if (StartsDirectly(strFile)) {
        // The program by its full path, nothing inherited: no file-type verb of the
        // user's classes stands between the launcher and what it starts.
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        std::wstring strCommandLine = L"\"" + strFile + L"\"" + (strParameters.empty() ? L"" : L" " + strParameters);
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessW(strFile.c_str(), strCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              strDir.c_str(), &startup, &info))
            return FALSE;
        ::CloseHandle(info.hThread);
        *phProcess = info.hProcess;
        return TRUE;
    }
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.lpFile = strFile.c_str();
    request.lpParameters = strParameters.c_str();
    request.lpDirectory = strDir.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&request)) return FALSE;
    *phProcess = request.hProcess;
    return TRUE;
}

DWORD WaitForEnd(HANDLE hProcess) {
    // The end is judged by the process object, not by the exit code: a child may
    // well exit with the code that otherwise means "still active". The run ends the
    // moment the child does.
    while (::WaitForSingleObject(hProcess, kPollIntervalMs) == WAIT_TIMEOUT) {
    }
    DWORD dwExitCode = 0;
    ::GetExitCodeProcess(hProcess, &dwExitCode);
    return dwExitCode;
}

} // namespace ostrel
