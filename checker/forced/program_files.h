#pragma once
// The product's program folder and its shortcuts, removed at the end of a forced
// removal: steps working on the folder and display name they are given.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

inline constexpr const wchar_t* kStartMenuFolderName = L"Vantelo Remote";
// Shortcuts of sibling products on the user's desktop, removed with the product.
inline constexpr const wchar_t* kSiblingShortcutNames[] = {L"Vantelo Slate", L"Vantelo Podium"};

// Flags of the shell delete: no progress, no confirmation, no error dialog (an
// unattended run has nobody to answer one), nothing to the recycle bin.
inline constexpr FILEOP_FLAGS kDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

// 1 when the shell deleted the file or folder (a folder with its contents only
// with bAllowNonEmpty).
int DeleteFileEx(const std::wstring& strPath, int bAllowNonEmpty);
// Deletes every entry of the folder one by one, going on past failures; the folder
// stays. A link is removed as itself and never entered; one that cannot be removed
// is left and added to keptLinks (those already there are left alone), and a
// folder holding one is taken entry by entry in turn. 1 when the folder could be
// listed.
int DeleteAllFile(const std::wstring& strFolder, std::vector<std::wstring>& keptLinks);

// The search pattern DeleteAllFile lists: doubled backslashes made single, trailing
// ones dropped, "\*" appended.
std::wstring FolderSearchPattern(const std::wstring& strFolder);
// Whether a display name can name a shortcut file in a folder: not empty, not "."
// or "..", and holding no "\", "/" or ":" (which would lead out of the folder).
bool IsShortcutName(const std::wstring& strDisplayName);
// The product's shortcut in a shell folder: below the Start-menu folder for the
// common programs, directly in the folder for the desktops; empty for any other
// folder constant and for a display name that cannot name a shortcut.
std::wstring BuildShortcutPath(int nCsidl, const std::wstring& strFolder,
                               const std::wstring& strDisplayName);

// BuildShortcutPath in that shell folder of this machine; 0 when the folder is not
// available (logged) or the display name cannot name a shortcut.
int FindShortcutPath(int nCsidl, const std::wstring& strDisplayName, std::wstring& strPath);

// The product folder <location>\<subfolder>, deleted whole, or entry by entry when
// something in it is in use. Links are never followed: each is removed as itself
// before the delete, and a folder still holding one (a link that cannot be
// removed), or the product folder being one, is never handed to the shell whole.
// 1 when it went or could be listed, and no link stayed.
int RemoveProductFolder(const std::wstring& strInstallLocation, const std::wstring& strSubfolder);
// The product's Start-menu shortcut (with the Start-menu folder once it is empty),
// its public-desktop shortcut and the sibling products' shortcuts on the user's
// desktop; none of them for a display name that cannot name a shortcut (logged).
// Always 1.
int RemoveProductShortcuts(const std::wstring& strDisplayName);
