/*
 * Turns the checker's UTF-16 log into a list of bare messages and compares such lists with what a
 * test expects. LogMessagesOf splits the log on CRLF and passes each line through MessageOfLine,
 * so tests match message text only. ContainsInOrder walks that list once, from left to right.
 * WriteTextFile and FixturePath prepare the tests' input files.
 */
#include "checker_test_env.h"

#include <algorithm>
#include <cstdio>

namespace checker_test {

// The prefix ends at the first "]" after the tag, and the message runs from the next double space
// to the last "  Err:". For example, "[VETRAGO_EX][12:34]10:00  Found  Err:0" yields "Found".
std::wstring MessageOfLine(const std::wstring& line) {
    // "[VETRAGO_EX][pid:tid]time  message  Err:n"
    const size_t tag = line.find(L"[VETRAGO_EX][");
    // The tag must open the line; a tag found later in the line does not count.
    if (tag != 0) return {};
    const size_t head = line.find(L"]", tag + 13);
    const size_t start = line.find(L"  ", head);
    const size_t end = line.rfind(L"  Err:");
    if (head == std::wstring::npos || start == std::wstring::npos || end == std::wstring::npos ||
        end < start + 2)
        return {};
    return line.substr(start + 2, end - start - 2);
}

std::vector<std::wstring> CPrivateTemp::LogMessages() const { return LogMessagesOf(LogPath()); }

std::vector<std::wstring> LogMessagesOf(const std::wstring& path) {
    const std::wstring text = zivo_test::ReadUtf16File(path);
    std::vector<std::wstring> messages;
    size_t pos = 0;
    // A line that is not a log line stays in the list as an empty string. A final CRLF adds no
    // entry, because pos then equals the size.
    while (pos < text.size()) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        messages.push_back(MessageOfLine(text.substr(pos, end - pos)));
        pos = end + 2;
    }
    return messages;
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

testing::AssertionResult ContainsInOrder(const std::vector<std::wstring>& lines,
                                         const std::vector<std::wstring>& expected) {
    auto from = lines.begin();
    for (const std::wstring& line : expected) {
        // The search resumes one past the previous match, so a line listed twice in expected must
        // occur twice.
        const auto at = std::find(from, lines.end(), line);
        if (at == lines.end())
            return testing::AssertionFailure()
                   << testing::PrintToString(line)
                   << (Contains(lines, line) ? " comes before the line expected before it" : " is missing");
        from = at + 1;
    }
    return testing::AssertionSuccess();
}

bool WriteTextFile(const std::wstring& path, const std::string& text) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    // Binary mode writes the bytes unchanged. The result is true only if every byte was written
    // and the close succeeded.
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

std::wstring FixturePath(const std::wstring& name) {
    return zivo_test::SourcePath(L"tests/checker/fixtures/" + name);
}

} // namespace checker_test
