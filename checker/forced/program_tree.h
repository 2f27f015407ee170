#pragma once
// Which parts of the product folder a forced removal may hand to the shell delete,
// which follows links into whatever they point to: decisions over what a walk that
// never enters a link has found. The walk and the deletes are in program_files.
#include <windows.h>

#include <string>
#include <vector>

// A link (or another reparse point): removed as itself, never entered. A host
// symbolic link to a folder shows so under Wine; one to a file looks like the file.
bool IsLinkEntry(DWORD dwAttributes);
// A folder the walk goes into: a folder that is no link.
bool IsEnteredFolder(DWORD dwAttributes);
// Whether one of the links that could not be removed is the path itself or lies
// anywhere below it. Such a folder never goes to the shell delete whole. The paths
// are built alike (folder, backslash, entry name), so they compare as text.
bool HoldsKeptLink(const std::wstring& strPath, const std::vector<std::wstring>& keptLinks);

// What the entry-by-entry delete does with one entry of the product folder.
enum class EntryAction {
    DeleteWhole,  // the shell deletes it, with its contents
    Descend,      // a folder holding a kept link: its own entries, one by one
    SkipLink,     // a link that could not be removed: left, never entered
    RemoveLink,   // a link the walk did not meet: removed as itself
};
EntryAction ChooseEntryAction(const std::wstring& strPath, DWORD dwAttributes,
                              const std::vector<std::wstring>& keptLinks);
