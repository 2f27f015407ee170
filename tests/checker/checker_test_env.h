#pragma once
// Shared pieces of the checker tests: a private temporary folder (where the check
// log goes), setup.ini files and reading the check log back.
#include <windows.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace checker_test {

// While it lives, TMP and TEMP of this process (and of children it starts) name a
// fresh folder, so the check log and dumps of one test stay apart from others.
class CPrivateTemp {
public:
    CPrivateTemp();
    ~CPrivateTemp();
    CPrivateTemp(const CPrivateTemp&) = delete;
    CPrivateTemp& operator=(const CPrivateTemp&) = delete;
    const std::wstring& Path() const { return m_dir.Path(); }
    std::wstring LogPath() const { return m_dir.Path() + L"\\Vetra.log"; }
    // The messages of the check log, without the line prefix and "  Err:n".
    std::vector<std::wstring> LogMessages() const;

private:
    zivo_test::CTempDir m_dir;
    std::wstring m_oldTmp;
    std::wstring m_oldTemp;
};

// The message part of one check log line; empty when the line is not one.
std::wstring MessageOfLine(const std::wstring& line);

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line);

// Writes text as an ANSI file (setup.ini).
bool WriteTextFile(const std::wstring& path, const std::string& text);

std::wstring FixturePath(const std::wstring& name);

} // namespace checker_test
