/*
 * Converts between code-page bytes and UTF-16 with two calls, one to measure and one to fill. Also
 * compares texts ordinally without regard to case, replaces text without overlap and splits at
 * spaces.
 */
#include "text.h"

#include <climits>

namespace zivo {

std::wstring WideFromBytes(UINT uCodePage, std::string_view bytes) {
    // The system calls take an int length, so longer input yields empty.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return {};
    const int cb = static_cast<int>(bytes.size());
    const int cch = ::MultiByteToWideChar(uCodePage, 0, bytes.data(), cb, nullptr, 0);
    if (cch <= 0) return {};
    std::wstring text(static_cast<size_t>(cch), L'\0');
    // A fill that writes a count other than the one measured counts as a failure, never as a
    // partial result.
    if (::MultiByteToWideChar(uCodePage, 0, bytes.data(), cb, text.data(), cch) != cch) return {};
    return text;
}

std::string BytesFromWide(UINT uCodePage, std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
    const int cch = static_cast<int>(text.size());
    const int cb = ::WideCharToMultiByte(uCodePage, 0, text.data(), cch, nullptr, 0, nullptr, nullptr);
    if (cb <= 0) return {};
    std::string bytes(static_cast<size_t>(cb), '\0');
    if (::WideCharToMultiByte(uCodePage, 0, text.data(), cch, bytes.data(), cb, nullptr, nullptr) != cb) return {};
    return bytes;
}

bool SameTextNoCase(const std::wstring& a, const std::wstring& b) {
    // Lengths are passed explicitly, so embedded nulls take part in the comparison.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

std::wstring ReplaceAllText(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return text;
    std::wstring out;
    size_t pos = 0;
    // The search resumes after the matched text: replacing "aa" in "aaa" with "b" gives "ba".
    for (size_t hit; (hit = text.find(from, pos)) != std::wstring::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    out.append(text, pos, std::wstring::npos);
    return out;
}

std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
    std::vector<std::wstring> words;
    size_t pos = 0;
    while (pos < text.size()) {
        // Leading, repeated and trailing spaces give no empty words: "  a  b " yields "a" and "b".
        const size_t start = text.find_first_not_of(L' ', pos);
        if (start == std::wstring::npos) break;
        size_t end = text.find(L' ', start);
        if (end == std::wstring::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

} // namespace zivo
