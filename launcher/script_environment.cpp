#include "script_environment.h"

#include "text.h"

#include <windows.h>

namespace ostrel {
namespace {

// The name of "NAME=value"; entries the system keeps for drive folders ("=C:=C:\x")
// start with '=' and are named up to the second one.
std::wstring NameOf(const std::wstring& strVariable) {
    const size_t equals = strVariable.find(L'=', 1);
    return equals == std::wstring::npos ? strVariable : strVariable.substr(0, equals);
}

} // namespace

std::vector<std::wstring> ScriptEnvironment(const std::vector<std::wstring>& variables,
                                            const std::wstring& strSystemDir, const std::wstring& strWindowsDir) {
    std::vector<std::wstring> script;
    for (const std::wstring& strVariable : variables) {
        const std::wstring strName = NameOf(strVariable);
        if (zivo::SameTextNoCase(strName, L"PATH") ||
            zivo::SameTextNoCase(strName, L"NoDefaultCurrentDirectoryInExePath"))
            continue;
        script.push_back(strVariable);
    }
    script.push_back(L"PATH=" + strSystemDir + L";" + strWindowsDir + L";" + strSystemDir + L"\\Wbem");
    return script;
}

std::wstring EnvironmentBlock(const std::vector<std::wstring>& variables) {
    std::wstring strBlock;
    for (const std::wstring& strVariable : variables) {
        strBlock += strVariable;
        strBlock += L'\0';
    }
    // An empty block still needs its two NULs.
    if (variables.empty()) strBlock += L'\0';
    strBlock += L'\0';
    return strBlock;
}

std::vector<std::wstring> CurrentEnvironment() {
    std::vector<std::wstring> variables;
    wchar_t* pBlock = ::GetEnvironmentStringsW();
    if (pBlock == nullptr) return variables;
    for (const wchar_t* p = pBlock; *p != L'\0';) {
        const std::wstring strVariable(p);
        variables.push_back(strVariable);
        p += strVariable.size() + 1;
    }
    ::FreeEnvironmentStringsW(pBlock);
    return variables;
}

} // namespace ostrel
