/*
 * Builds and reads the child's command line for the updater library's calls, and judges how the
 * child ended. The parent writes the switch and two hex names with BuildUpdaterCallsArguments. The
 * child checks for the switch with IsUpdaterCallsCommand and takes back only that exact shape with
 * ParseUpdaterCallsArguments. JudgeUpdaterCalls turns the parent's bounded run into an outcome,
 * and UpdaterUninstallerRunsAfter decides from it whether the uninstaller follows.
 */
#include "forced/updater_calls_protocol.h"

#include <cwchar>

namespace {

// Upper-case only, because HexValue accepts just these digits, so the parser takes back exactly
// what HexName writes.
constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";

// Each UTF-16 unit becomes four digits, high nibble first: "Ab" gives "x00410062". An empty name
// gives just "x", which NameFromHex reads back as empty.
std::wstring HexName(const std::wstring& text) {
    std::wstring out = L"x";
    for (const wchar_t unit : text)
        for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
    return out;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// "x" and groups of four digits; a zero unit would cut the name short.
bool NameFromHex(const std::wstring& token, std::wstring& text) {
    // The length must be 1 plus a multiple of 4, so "x0041" (5) passes and "x041" (4) does not.
    if (token.empty() || token[0] != L'x' || (token.size() - 1) % 4 != 0) return false;
    text.clear();
    for (size_t i = 1; i < token.size(); i += 4) {
        unsigned unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int digit = HexValue(token[i + k]);
            if (digit < 0) return false;
            unit = (unit << 4) | static_cast<unsigned>(digit);
        }
        if (unit == 0) return false;
        text += static_cast<wchar_t>(unit);
    }
    return true;
}

// Exception codes carry the error or warning severity in their top bits.
bool IsExceptionCode(DWORD code) { return (code & 0x80000000u) != 0; }

} // namespace

std::wstring BuildUpdaterCallsArguments(const std::wstring& strName, const std::wstring& strProduct) {
    return std::wstring(kUpdaterCallsSwitch) + L" " + HexName(strName) + L" " + HexName(strProduct);
}

// The switch must be followed by the end or a blank, so a longer token that merely starts with it
// is not taken.
bool IsUpdaterCallsCommand(const wchar_t* pszTail) {
    if (pszTail == nullptr) return false;
    while (*pszTail == L' ' || *pszTail == L'\t') ++pszTail;
    const size_t n = wcslen(kUpdaterCallsSwitch);
    return wcsncmp(pszTail, kUpdaterCallsSwitch, n) == 0 &&
           (pszTail[n] == L'\0' || pszTail[n] == L' ' || pszTail[n] == L'\t');
}

bool ParseUpdaterCallsArguments(const std::wstring& strTail, std::wstring& strName,
                                std::wstring& strProduct) {
    const size_t start = strTail.find_first_not_of(L" \t");
    if (start == std::wstring::npos) return false;
    const std::wstring tail = strTail.substr(start);
    const std::wstring prefix = std::wstring(kUpdaterCallsSwitch) + L" ";
    if (tail.compare(0, prefix.size(), prefix) != 0) return false;
    // The name ends at the first space after the switch, and all the text after that space is the
    // product, so an extra blank or token fails the hex check.
    const size_t blank = tail.find(L' ', prefix.size());
    if (blank == std::wstring::npos) return false;
    std::wstring name, product;
    if (!NameFromHex(tail.substr(prefix.size(), blank - prefix.size()), name) ||
        !NameFromHex(tail.substr(blank + 1), product))
        return false;
    strName = name;
    strProduct = product;
    return true;
}

UpdaterCallsOutcome JudgeUpdaterCalls(const SBoundedRun& run) {
    // A run that never started or was ended by the parent is judged before any exit code is read.
    switch (run.end) {
    case BoundedRunEnd::NotStarted: return UpdaterCallsOutcome::NotStarted;
    case BoundedRunEnd::TimedOut: return UpdaterCallsOutcome::TimedOut;
    case BoundedRunEnd::Ended: break;
    }
    switch (run.dwExitCode) {
    case UPDATER_CALLS_MADE: return UpdaterCallsOutcome::Made;
    case UPDATER_CALLS_NO_INSTALL_PATH: return UpdaterCallsOutcome::NoInstallPath;
    case UPDATER_CALLS_NOT_LOADED: return UpdaterCallsOutcome::NotLoaded;
    case UPDATER_CALLS_BAD_ARGUMENTS: return UpdaterCallsOutcome::BadArguments;
    default:
        // A code with the top bit set, such as 0xC0000005, counts as a crash, and any other
        // unknown code, such as 1, is OtherExit.
        return IsExceptionCode(run.dwExitCode) ? UpdaterCallsOutcome::Crashed : UpdaterCallsOutcome::OtherExit;
    }
}

bool UpdaterUninstallerRunsAfter(UpdaterCallsOutcome outcome) {
    switch (outcome) {
    case UpdaterCallsOutcome::Made:
    case UpdaterCallsOutcome::TimedOut:
    case UpdaterCallsOutcome::Crashed:
    case UpdaterCallsOutcome::OtherExit:
        return true;
    default:
        return false;
    }
}
