/*
 * Converts between lists of "NAME=value" texts and Windows environment blocks, and builds the
 * environment a program gets by merging its own variables with selected ones of a user.
 * VariableName is the key the other functions rely on: Find and TakeUserVariables match names by
 * it case-insensitively, and NameBefore orders by it. CurrentEnvironment reads this process's
 * block through VariablesOfBlock, and EnvironmentBlock turns a merged list back into the
 * NUL-separated form.
 */
#include "environment_block.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "text.h"

namespace zivo {
namespace {

// The variable of that name, any case; null when there is none. A text without
// its '=' is no variable.
const std::wstring* Find(const std::vector<std::wstring>& variables, const std::wstring& strName) {
    for (const std::wstring& strVariable : variables) {
        const std::wstring strItsName = VariableName(strVariable);
        // VariableName returns the whole text when no '=' follows its first character, so the size
        // test tells "PATH" (name as long as the text, skipped) from "PATH=x" (shorter, accepted);
        // the first match in list order wins.
        if (strItsName.size() < strVariable.size() && SameTextNoCase(strItsName, strName)) return &strVariable;
    }
    return nullptr;
}

// Names are compared upper-cased character by character, so "path=1" and "PATH=2" are equal and
// the stable sort keeps their given order.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
    const std::wstring nameA = VariableName(a), nameB = VariableName(b);
    return std::lexicographical_compare(nameA.begin(), nameA.end(), nameB.begin(), nameB.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
}

} // namespace

std::wstring VariableName(const std::wstring& strVariable) {
    // Searching from index 1 keeps a leading '=' in the name: "=C:=C:\x" gives "=C:".
    const size_t equals = strVariable.find(L'=', 1);
    return equals == std::wstring::npos ? strVariable : strVariable.substr(0, equals);
}

// Example: {"A=1","B=2"} gives "A=1\0B=2\0\0"; the string holds embedded NULs, so it must be
// passed by its data pointer, never measured as a C string.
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
    // Each entry runs to its NUL; an empty entry, the second NUL in a row, ends the block.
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

SEnvironmentMerge TakeUserVariables(const std::vector<std::wstring>& own, const std::vector<std::wstring>& user,
                                    const std::vector<std::wstring>& names) {
    SEnvironmentMerge merge;
    // First come the own variables whose names are not listed; a listed one is then either
    // replaced by the user's or dropped, never kept from own.
    for (const std::wstring& strVariable : own) {
        const std::wstring strName = VariableName(strVariable);
        const bool bNamed = std::any_of(names.begin(), names.end(),
                                        [&](const std::wstring& n) { return SameTextNoCase(n, strName); });
        if (!bNamed) merge.variables.push_back(strVariable);
    }
    for (const std::wstring& strName : names) {
        const std::wstring* pUser = Find(user, strName);
        if (pUser == nullptr) continue;
        merge.variables.push_back(*pUser);
        merge.taken.push_back(strName);
    }
    // Appending put the user's variables after the system's; sorting restores the name order a
    // Windows block has.
    std::stable_sort(merge.variables.begin(), merge.variables.end(), NameBefore);
    return merge;
}

} // namespace zivo
