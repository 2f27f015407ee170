/*
 * Parses up to four dot-separated numbers, each read like %d, and compares two versions part by
 * part, with unread parts counting as zero.
 */
#include "version_compare.h"

#include <cwctype>

namespace {

// Reads one "%d"-style number at pos: optional blanks, optional sign, at least one digit.
bool ReadPart(std::wstring_view text, size_t& pos, uint32_t& value) {
    size_t i = pos;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    const size_t digitsStart = i;
    uint32_t result = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        result = result * 10u + static_cast<uint32_t>(text[i] - L'0');
        ++i;
    }
    // Without a digit, pos and value stay untouched, so the caller's part keeps its 0.
    if (i == digitsStart) return false;
    value = negative ? 0u - result : result;
    pos = i;
    return true;
}

} // namespace

std::array<uint32_t, 4> ParseVersionParts(std::wstring_view text) {
    std::array<uint32_t, 4> parts = {0, 0, 0, 0};
    size_t pos = 0;
    for (size_t n = 0; n < parts.size(); ++n) {
        if (n > 0) {
            // A missing dot ends parsing: "3.46x.9" reads as 3, 46, 0, 0.
            if (pos >= text.size() || text[pos] != L'.') break;
            ++pos;
        }
        if (!ReadPart(text, pos, parts[n])) break;
    }
    return parts;
}

int CompareVersion(std::wstring_view a, std::wstring_view b) {
    const auto pa = ParseVersionParts(a);
    const auto pb = ParseVersionParts(b);
    // Parts compare as numbers, so "3.10" is higher than "3.9".
    for (size_t n = 0; n < pa.size(); ++n) {
        if (pa[n] < pb[n]) return -1;
        if (pa[n] > pb[n]) return 1;
    }
    return 0;
}
