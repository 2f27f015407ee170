/*
 * Finds the program an uninstall string starts, so it can be passed as the application name and no
 * part of the line is searched for. Leading blanks are dropped first. Then a quoted token, an
 * unquoted full path or a bare first word is resolved. A quoted full path is taken as it stands;
 * every other case needs a file that isFile confirms.
 */
#include "flows/uninstall_program.h"

#include <windows.h>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsFullPath(const std::wstring& text) {
    // A drive letter, colon and slash, or a leading double backslash, counts as full; "C:x" and
    // "\x" do not.
    if (text.size() >= 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/'))
        return (text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z');
    return text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\';
}

std::wstring BareNameIn(const std::wstring& name, const std::wstring& systemFolder,
                        const std::function<bool(const std::wstring&)>& isFile) {
    if (name.empty() || systemFolder.empty() || name == L"." || name == L"..") return {};
    // Any slash or colon marks a relative path, which is refused rather than searched for.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return {};  // not bare: relative
    std::wstring path = systemFolder + L"\\" + name;
    if (name.find(L'.') == std::wstring::npos) path += L".exe";
    return isFile(path) ? path : std::wstring();
}

} // namespace

std::wstring UninstallProgramFor(const std::wstring& commandLine, const std::wstring& systemFolder,
                                 const std::function<bool(const std::wstring&)>& isFile) {
    size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
    const std::wstring line = commandLine.substr(start);
    if (line.empty()) return {};

    if (line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        // An unclosed quote or an empty pair "" gives nothing.
        if (close == std::wstring::npos || close == 1) return {};
        const std::wstring program = line.substr(1, close - 1);
        // A quoted name without a folder would still be searched for.
        return IsFullPath(program) ? program : BareNameIn(program, systemFolder, isFile);
    }

    if (IsFullPath(line)) {
        // Longest first: the prefix a blank cuts earliest is the one a decoy
        // would sit at.
        for (size_t end = line.size(); end > 0; --end) {
            if (end != line.size() && !IsBlank(line[end])) continue;
            if (IsBlank(line[end - 1])) continue;
            const std::wstring candidate = line.substr(0, end);
            if (isFile(candidate)) return candidate;
        }
        return {};
    }

    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return BareNameIn(line.substr(0, end), systemFolder, isFile);
}

