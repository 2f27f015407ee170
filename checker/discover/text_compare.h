#pragma once
// Codes, updater names and key paths compare as whole texts without regard to case.
#include <windows.h>

#include <string>

inline bool SameTextNoCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
