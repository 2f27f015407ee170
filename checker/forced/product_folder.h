#pragma once
// The product folder a forced removal works in: the install location as the
// uninstall entry gives it, and the command lines of the product's programs there.
#include <string>

// ""<location>\<subfolder>\<exe>" <args>", or the quoted path alone without args.
std::wstring BuildProductCommandLine(const std::wstring& strInstallLocation,
                                     const std::wstring& strSubfolder, const std::wstring& strExe,
                                     const wchar_t* pszArgs);
// The location with every trailing backslash removed.
std::wstring TrimTrailingBackslashes(const std::wstring& strPath);
// True for "X:" or "X:\..." and for "\\server\share...": a folder the product
// folder can be built under without landing relative to the current drive or folder.
bool IsFullyQualifiedFolder(const std::wstring& strPath);
