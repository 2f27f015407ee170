/*
 * Works out from the raw command line what the launcher starts: whether any argument follows
 * argument 0, the command interpreter's path and its run.bat parameters, the file a command-mode
 * program name means, and that program's parameters. EndOfFirstArgument applies the program-name
 * rule to argument 0. EndOfSecondArgument then skips the separators and applies the quoting rule
 * of later arguments to argument 1. CommandModeParameters cuts the raw text behind that point, and
 * uses the split argument vector only when no blank follows. QualifyProgram gets its file test as
 * a function pointer, so the caller decides what counts as an existing file.
 */
#include "launch_command.h"

#include <cwctype>

#include "text.h"

namespace ostrel {
namespace {

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t'; }

// Argument 0 follows the rule of the program name: a quoted one ends at the next
// quote, backslashes taken as they are.
size_t EndOfFirstArgument(const std::wstring& strRaw) {
    // A quoted argument 0 with no closing quote runs to the end of the line. For "C:\a b\x.exe" /s
    // the closing quote is at 13, so the argument ends at 14.
    if (!strRaw.empty() && strRaw[0] == L'"') {
        const size_t close = strRaw.find(L'"', 1);
        return close == std::wstring::npos ? strRaw.size() : close + 1;
    }
    // Unquoted, argument 0 ends at the first blank or tab: "x.exe /s" gives 5.
    size_t pos = 0;
    while (pos < strRaw.size() && !IsSeparator(strRaw[pos])) ++pos;
    return pos;
}

std::wstring TrimBlanks(const std::wstring& strText) {
    // Only blanks are trimmed, not tabs. A text of nothing but blanks gives an empty result.
    const size_t first = strText.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    const size_t last = strText.find_last_not_of(L' ');
    return strText.substr(first, last - first + 1);
}

// One pass from the left: each pair of adjacent blanks becomes one, so four become two.
std::wstring HalveBlankPairs(const std::wstring& strText) {
    std::wstring strOut;
    for (size_t i = 0; i < strText.size(); ++i) {
        strOut += strText[i];
        // The second blank of a pair is skipped. Four blanks give two, and three give two as well,
        // because the third has no blank behind it.
        if (strText[i] == L' ' && i + 1 < strText.size() && strText[i + 1] == L' ') ++i;
    }
    return strOut;
}

} // namespace

bool HasArguments(const std::wstring& strRawCommandLine) {
    // An empty line gives position 0 and no character, so the result is FALSE. "x.exe \t " is also
    // FALSE, while "x.exe /s" is TRUE.
    return strRawCommandLine.find_first_not_of(L" \t", EndOfFirstArgument(strRawCommandLine)) != std::wstring::npos;
}

std::wstring CommandInterpreterPath(const std::wstring& strSystemWindowsDir, const std::wstring& strSystemDir,
                                    bool bPreVista, bool bWow64) {
    // Both conditions are needed; any other combination takes the system folder.
    if (!bPreVista && bWow64) return strSystemWindowsDir + L"\\sysnative\\cmd.exe";
    return strSystemDir + L"\\cmd.exe";
}

std::wstring ScriptParameters(const std::wstring& strScriptArguments) {
    // With no script arguments, no trailing blank is added.
    return strScriptArguments.empty() ? L"/d /c run.bat" : L"/d /c run.bat " + strScriptArguments;
}

std::wstring QualifyProgram(const std::wstring& strName, const std::wstring& strWorkDir,
                            const std::wstring& strSystemDir, bool (*pfnIsFile)(const std::wstring&)) {
    if (strName.empty()) return {};
    // Any backslash, slash or colon counts as a folder part, so "sub\x.exe" or "C:x.exe" is
    // returned unchecked.
    if (strName.find_first_of(L"\\/:") != std::wstring::npos) return strName;
    // Concatenated without a separator, so strWorkDir must already end in a backslash.
    if (pfnIsFile(strWorkDir + strName)) return strWorkDir + strName;
    const std::wstring strSystem = strSystemDir + L"\\" + strName;
    if (pfnIsFile(strSystem)) return strSystem;
    // ".exe" is tried only for a name without any dot: "notepad" becomes System\notepad.exe, but
    // "a.b" is never extended.
    if (strName.find(L'.') == std::wstring::npos && pfnIsFile(strSystem + L".exe")) return strSystem + L".exe";
    return {};
}

bool StartsDirectly(const std::wstring& strFile) {
    const bool bDrivePath = strFile.size() > 3 && iswalpha(strFile[0]) && strFile[1] == L':' && strFile[2] == L'\\';
    const bool bSharePath = strFile.size() > 2 && strFile[0] == L'\\' && strFile[1] == L'\\';
    // "C:\x.exe" qualifies. "x.exe" and "C:\" do not.
    return (bDrivePath || bSharePath) && strFile.size() > 4 &&
           zivo::SameTextNoCase(strFile.substr(strFile.size() - 4), L".exe");
}

std::wstring PackageModeParameters(const std::wstring& strLogPath, const std::wstring& strScriptArguments) {
    return ScriptParameters(strScriptArguments) + L" > \"" + strLogPath + L".txt\" 2>&1";
}

size_t EndOfSecondArgument(const std::wstring& strRaw) {
    size_t pos = EndOfFirstArgument(strRaw);
    while (pos < strRaw.size() && IsSeparator(strRaw[pos])) ++pos;
    // Later arguments: a quote behind an even number of backslashes opens or closes
    // a quoted part; inside one, a doubled quote stands for a quote.
    bool bQuoted = false;
    size_t nBackslashes = 0;
    for (; pos < strRaw.size(); ++pos) {
        const wchar_t c = strRaw[pos];
        // Backslashes are only counted; the count resets on every other character.
        if (c == L'\\') {
            ++nBackslashes;
            continue;
        }
        // In a\"b one backslash precedes the quote, so it is literal. In a\\"b the count is even,
        // so the quote opens a quoted part.
        if (c == L'"' && nBackslashes % 2 == 0) {
            // Inside a quoted part, "" is one literal quote, and both characters are consumed.
            if (bQuoted && pos + 1 < strRaw.size() && strRaw[pos + 1] == L'"')
                ++pos;
            else
                bQuoted = !bQuoted;
        } else if (IsSeparator(c) && !bQuoted) {
            break;
        }
        nBackslashes = 0;
    }
    // Returns the separator that ends argument 1, or the line's length.
    return pos;
}

std::wstring CommandModeParameters(const std::wstring& strRaw, const std::vector<std::wstring>& args) {
    // Only a blank is searched for, not a tab. For "u.exe setup.exe /q  /r" the text behind it,
    // "/q  /r", becomes "/q /r".
    const size_t blank = strRaw.find(L' ', EndOfSecondArgument(strRaw));
    if (blank != std::wstring::npos && blank > 0)
        return HalveBlankPairs(TrimBlanks(strRaw.substr(blank + 1)));
    std::wstring strParameters;
    // Fewer than three arguments leave the result empty.
    for (size_t i = 2; i < args.size(); ++i) strParameters += args[i] + L" ";
    return strParameters;
}

} // namespace ostrel
