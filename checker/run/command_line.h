#pragma once
// Reading the checker's options ("/S", "-o", "/I value", ...) from the text after
// the program name. Names are upper-cased; values keep their double quotes.
#include <map>
#include <string>

using COptionMap = std::map<std::wstring, std::wstring>;

// Each option name once, with the first value given for it. An option without a
// value (end of line, or another option follows) maps to an empty text. A value
// whose double quotes never close takes the rest of the line.
COptionMap ParseOptions(const std::wstring& tail);
