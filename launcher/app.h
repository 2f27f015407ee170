#pragma once
// The launcher's run: one instance per machine, unpack, deployment code, start the
// command script or the named program, wait for it, clean up.
#include <windows.h>

#include "handles.h"

// Shared by every session, so that one launcher runs per machine.
extern const wchar_t kInstanceMutexName[];

// Made during static initialisation, before the application object runs; keeps
// the error the system reported right after creating the mutex.
class CInstanceMutex {
public:
    explicit CInstanceMutex(const wchar_t* pszName);
    CInstanceMutex(const CInstanceMutex&) = delete;
    CInstanceMutex& operator=(const CInstanceMutex&) = delete;

    // Another launcher holds it, or it is out of reach (access denied).
    BOOL IsHeldElsewhere() const;

private:
    zivo::CHandle m_hMutex;
    DWORD m_dwCreateError;
};

class CUnPackFileApp {
public:
    explicit CUnPackFileApp(const CInstanceMutex& instanceMutex) : m_instanceMutex(instanceMutex) {}

    // The whole run; FALSE always, the program's exit code is 0.
    BOOL InitInstance();
    void SaveDeployCodeFromName();

private:
    const CInstanceMutex& m_instanceMutex;
};
