#pragma once
// How the folder deletion learns about junctions, mount points and links. The
// system implementation asks the file system; tests substitute their own answers.
#include <windows.h>
#include <string>

class CReparseProbe {
public:
    virtual ~CReparseProbe() = default;
    // TRUE when the path carries the reparse-point attribute (any kind of link).
    virtual BOOL IsReparsePoint(const std::wstring& strPath) const;
    // The reparse tag, read without following the link; FALSE when it cannot be read.
    virtual BOOL ReadReparseTag(const std::wstring& strPath, DWORD* pdwTag) const;
};
