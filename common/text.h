#pragma once
// Text as both programs handle it: UTF-16 inside, bytes in a code page at the
// edges (archive entry names, response files, cipher input, tool arguments).
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace zivo {

// Both conversions pass no flags: what the code page cannot express is replaced
// the way the system does it, never a reason to fail. Both are empty for empty
// input and when the system cannot convert at all (more than INT_MAX units, an
// unknown code page).

// The bytes read in the code page (CP_THREAD_ACP, CP_UTF8, ...).
std::wstring WideFromBytes(UINT uCodePage, std::string_view bytes);

// The text in the code page's bytes.
std::string BytesFromWide(UINT uCodePage, std::wstring_view text);

// Codes, updater names and key paths compare as whole texts without regard to
// case: ordinal, upper-cased by the system's table, never by a user's locale.
bool SameTextNoCase(const std::wstring& a, const std::wstring& b);

// Every occurrence of from, left to right, not overlapping; an empty from
// replaces nothing. Case-sensitive.
std::wstring ReplaceAllText(const std::wstring& text, const std::wstring& from, const std::wstring& to);

// The words of a command-line tail split at blanks only, as the checker reads its
// options: a run of blanks is one separator, tabs belong to a word.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text);

} // namespace zivo
