#pragma once
// Keeps registry tests independent of each other and of their order: the keys a
// test names are removed from both machine views and from the current user's hive
// when the sandbox is made and again when it goes.
#include <windows.h>
#include <string>
#include <vector>

class CRegSandbox {
public:
    explicit CRegSandbox(std::vector<std::wstring> keyPaths);
    ~CRegSandbox();
    CRegSandbox(const CRegSandbox&) = delete;
    CRegSandbox& operator=(const CRegSandbox&) = delete;

    void Clear() const;

private:
    std::vector<std::wstring> m_keyPaths;
};

// Direct registry access for checking what the code under test did, bypassing it.
// view is KEY_WOW64_32KEY or KEY_WOW64_64KEY.
bool RawKeyExists(HKEY root, const std::wstring& path, REGSAM view);
bool RawSetValue(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                 DWORD type, const void* data, DWORD size);
bool RawGetString(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                  std::wstring& value);
bool RawGetDword(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name,
                 DWORD& value);
void RawDeleteTree(HKEY root, const std::wstring& path, REGSAM view);
// A registry link at path (a key of its own, made as a link) to the key the
// registry names target ("\\Registry\\Machine\\Software\\..."), and its removal as
// itself, never what it leads to.
bool RawMakeLink(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& target);
void RawDeleteLink(HKEY root, const std::wstring& path, REGSAM view);
// True when the value is gone afterwards (also when it never was there).
bool RawDeleteValue(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name);
