#include "environment_block.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "text.h"

namespace zivo {
namespace {

// The variable of that name, any case; empty when there is none.
const std::wstring* Find(const std::vector<std::wstring>& variables, const std::wstring& strName) {
    for (const std::wstring& strVariable : variables)
        if (SameTextNoCase(VariableName(strVariable), strName)) return &strVariable;
    return nullptr;
}

bool NameBefore(const std::wstring& a, const std::wstring& b) {
    const std::wstring nameA = VariableName(a), nameB = VariableName(b);
    return std::lexicographical_compare(nameA.begin(), nameA.end(), nameB.begin(), nameB.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
}

} // namespace

std::wstring VariableName(const std::wstring& strVariable) {
    const size_t equals = strVariable.find(L'=', 1);
    return equals == std::wstring::npos ? strVariable : strVariable.substr(0, equals);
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

std::vector<std::wstring> VariablesOfBlock(const wchar_t* pBlock) {
    std::vector<std::wstring> variables;
    if (pBlock == nullptr) return variables;
    for (const wchar_t* p = pBlock; *p != L'\0';) {
        const std::wstring strVariable(p);
        variables.push_back(strVariable);
        p += strVariable.size() + 1;
    }
    return variables;
}

std::vector<std::wstring> CurrentEnvironment() {
    wchar_t* pBlock = ::GetEnvironmentStringsW();
    std::vector<std::wstring> variables = VariablesOfBlock(pBlock);
    if (pBlock != nullptr) ::FreeEnvironmentStringsW(pBlock);
    return variables;
}

SEnvironmentMerge KeepOwnVariables(const std::vector<std::wstring>& user, const std::vector<std::wstring>& own,
                                   const std::vector<std::wstring>& names) {
    SEnvironmentMerge merge;
    for (const std::wstring& strVariable : user) {
        const std::wstring strName = VariableName(strVariable);
        const bool bNamed = std::any_of(names.begin(), names.end(),
                                        [&](const std::wstring& n) { return SameTextNoCase(n, strName); });
        if (!bNamed) merge.variables.push_back(strVariable);
    }
    for (const std::wstring& strName : names) {
        const std::wstring* pOwn = Find(own, strName);
        const std::wstring* pUser = Find(user, strName);
        if (pOwn != nullptr) merge.variables.push_back(*pOwn);
        // The same value under another letter case of the name is no replacement.
        const auto valueOf = [](const std::wstring& v) { return v.substr(VariableName(v).size()); };
        if (pUser != nullptr && (pOwn == nullptr || valueOf(*pUser) != valueOf(*pOwn))) merge.replaced.push_back(strName);
    }
    std::stable_sort(merge.variables.begin(), merge.variables.end(), NameBefore);
    return merge;
}

} // namespace zivo
