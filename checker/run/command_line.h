#pragma once
// Reading the checker's options ("/S", "-o", "/I value", ...) from the text after
// the program name. Names are upper-cased; values keep their double quotes.
#include <map>
#include <string>
#include <vector>

using COptionMap = std::map<std::wstring, std::wstring>;

// Each option name once, with the first value given for it. An option without a
// value (end of line, or another option follows) maps to an empty text. A value
// whose double quotes never close takes the rest of the line.
COptionMap ParseOptions(const std::wstring& tail);

// The options the checker knows: S, O, I, G, L and PLAN.
bool IsKnownOption(const std::wstring& strName);
// The names of the map the checker does not know, in the map's order.
std::vector<std::wstring> UnknownOptions(const COptionMap& options);
