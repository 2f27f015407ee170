#pragma once
// Shared pieces of the checker tests: a private temporary folder (where the check
// log goes), setup.ini files and reading the check log back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace checker_test {

// A private temporary folder, where the check log and dumps of one test go.
class CPrivateTemp : public zivo_test::CPrivateTemp {
public:
    std::wstring LogPath() const { return Path() + L"\\Vetra.log"; }
    // The messages of the check log, without the line prefix and "  Err:n".
    std::vector<std::wstring> LogMessages() const;
};

// The messages of the check log at that path (a sibling of the log).
std::vector<std::wstring> LogMessagesOf(const std::wstring& path);

// The message part of one check log line; empty when the line is not one.
std::wstring MessageOfLine(const std::wstring& line);

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line);
// The lines of `expected` appear in the log in that order (other lines may come
// between them); the message names the first one missing or out of order.
testing::AssertionResult ContainsInOrder(const std::vector<std::wstring>& lines,
                                         const std::vector<std::wstring>& expected);

// Writes text as an ANSI file (setup.ini).
bool WriteTextFile(const std::wstring& path, const std::string& text);

std::wstring FixturePath(const std::wstring& name);

} // namespace checker_test
