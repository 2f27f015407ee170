#include "run/command_line.h"

#include <algorithm>
#include <vector>

#include "text.h"

namespace {

bool IsOptionToken(const std::wstring& token) {
    return !token.empty() && (token[0] == L'-' || token[0] == L'/');
}

bool HasOddQuotes(const std::wstring& text) {
    return std::count(text.begin(), text.end(), L'"') % 2 != 0;
}

std::wstring UpperAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

} // namespace

COptionMap ParseOptions(const std::wstring& tail) {
    const std::vector<std::wstring> tokens = zivo::SplitAtBlanks(tail);
    COptionMap options;
    size_t next = 0;
    while (next < tokens.size()) {
        const std::wstring& token = tokens[next++];
        if (!IsOptionToken(token)) continue;  // stray words are ignored
        const std::wstring name = UpperAscii(token.substr(1));

        const size_t remembered = next;
        std::wstring value;
        if (next < tokens.size()) {
            value = tokens[next++];
            // A quoted value spans blanks; the blanks inside shrink to one each.
            // Quotes still open at the end of the line take the rest of it.
            while (HasOddQuotes(value) && next < tokens.size()) {
                value += L' ';
                value += tokens[next++];
            }
        }
        if (value.empty() || IsOptionToken(value)) {
            value.clear();
            next = remembered;  // that token is the next option
        }
        options.emplace(name, value);  // the first value of a name stays
    }
    return options;
}

bool IsKnownOption(const std::wstring& strName) {
    for (const wchar_t* pszKnown : {L"S", L"O", L"I", L"G", L"L", L"PLAN"})
        if (strName == pszKnown) return true;
    return false;
}

std::vector<std::wstring> UnknownOptions(const COptionMap& options) {
    std::vector<std::wstring> unknown;
    for (const auto& option : options)
        if (!IsKnownOption(option.first)) unknown.push_back(option.first);
    return unknown;
}
