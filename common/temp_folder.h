#pragma once
// The folder both programs keep their logs and working files in.
#include <string>
#include <string_view>

// The folder ending in one backslash (an empty text stays empty).
std::wstring WithBackslash(std::wstring_view folder);

// Longest temporary folder taken from the system, in characters.
constexpr size_t kMaxTempFolderChars = 260;

// The rule, over what the system answered: the temporary folder it reports (empty
// when it reports none) when that has at most kMaxTempFolderChars characters,
// otherwise the Windows folder followed by "\Temp"; ending in a backslash either
// way. Empty when neither is known: no relative path ever stands in for them.
std::wstring ChooseTempFolder(std::wstring_view reported, std::wstring_view windowsFolder);

// The rule applied to GetTempPathW and the Windows folder of the operating system.
std::wstring GetTempFolder();
