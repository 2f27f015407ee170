#pragma once
// The installer's verbose log where the checker chose its place: beside the check
// log, in a temporary folder another account may write to. Before msiexec starts
// it is made the checker's own file (never a link or a second name of another
// file, never a file of an untrusted owner) and held until msiexec has ended, so
// that msiexec writes into that file and nobody renames or deletes it meanwhile. A
// path given with /L is the caller's choice and left to msiexec.
#include <windows.h>

#include <string>

#include "handles.h"

// Whether the path is the default one beside the check log (in any letter case).
bool IsDefaultInstallerLog(const std::wstring& strLogPath);

// Access and sharing of the held log: msiexec opens it to write (and Wine's to
// read), others may read it; nobody may delete or rename it while it is held.
inline constexpr DWORD kHeldInstallerLogAccess = GENERIC_WRITE;
inline constexpr DWORD kHeldInstallerLogShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Creates (or empties) the log as the checker's own file and returns it held; when
// its name cannot be had, a fresh name beside it is. *pstrHeldPath is the path held
// (empty: none could be had).
zivo::CHandle HoldInstallerLog(const std::wstring& strLogPath, std::wstring* pstrHeldPath);

// For one msiexec run logging to strLogPath: the default log held (see above) for
// as long as the handle lives; invalid for a path given with /L. When the default
// log's name cannot be the checker's own, strCommand's switch names the fresh name
// held instead; when no name can be had, the switch is taken out, so that msiexec
// writes through no name planted there. Either way a check-log line starting with
// pszStep says so.
zivo::CHandle HoldLogForMsiexec(const std::wstring& strLogPath, std::wstring& strCommand, const wchar_t* pszStep);

// The install command without its verbose log switch (` /l*v "path"`), for an
// install whose log cannot be the checker's own.
std::wstring WithoutInstallerLog(const std::wstring& strCommand, const std::wstring& strLogPath);
// The command with that switch naming strNewPath instead (taken out when empty).
std::wstring WithInstallerLog(const std::wstring& strCommand, const std::wstring& strLogPath,
                              const std::wstring& strNewPath);
