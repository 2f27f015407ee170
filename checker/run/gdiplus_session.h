#pragma once
// GDI+ for the span of a run, from System32: gdiplus.dll is no known library, so
// an import would be looked for beside the checker first.
#include <windows.h>


class CGdiplusSession {
public:
    CGdiplusSession();  // loads the library and starts GDI+
    ~CGdiplusSession();  // shuts GDI+ down; the library stays loaded with the process
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;

    bool Started() const { return m_bStarted; }

private:
    bool m_bStarted = false;
    ULONG_PTR m_token = 0;
    HMODULE m_hLibrary = nullptr;
};
