#include "base/error_words.h"

namespace {

constexpr DWORD kWordsChars = 256;

} // namespace

std::wstring ErrorWords(DWORD dwError) {
    std::wstring words = L"error " + std::to_wstring(dwError);
    wchar_t text[kWordsChars] = {};
    const DWORD cch = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                                       0, text, kWordsChars, nullptr);
    std::wstring system(text, cch < kWordsChars ? cch : 0);
    // The system's text ends with a line end; a line of the log holds none.
    for (wchar_t& c : system)
        if (c == L'\r' || c == L'\n') c = L' ';
    while (!system.empty() && (system.back() == L' ' || system.back() == L'.')) system.pop_back();
    if (!system.empty()) words += L": " + system;
    return words;
}
