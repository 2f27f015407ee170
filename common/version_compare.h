#pragma once
// Ordering of dotted version texts such as "3.46.9.7603".
#include <array>
#include <cstdint>
#include <string_view>

// Up to four decimal parts; reading stops at the first part that does not parse,
// and parts not read count as 0. A minus sign wraps the part to a large unsigned value.
std::array<uint32_t, 4> ParseVersionParts(std::wstring_view text);

// -1 when a is lower than b, 1 when higher, 0 when equal.
int CompareVersion(std::wstring_view a, std::wstring_view b);
