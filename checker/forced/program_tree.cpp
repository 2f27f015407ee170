/*
 * Sorts folder entries for the product-folder removal: any reparse point counts as a link that is
 * never entered, and the links that could not be removed decide whether a folder is entered or
 * deleted whole.
 */
#include "forced/program_tree.h"

#include <algorithm>

bool IsLinkEntry(DWORD dwAttributes) { return (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool IsEnteredFolder(DWORD dwAttributes) {
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLinkEntry(dwAttributes);
}

bool HoldsKeptLink(const std::wstring& strPath, const std::vector<std::wstring>& keptLinks) {
    return std::any_of(keptLinks.begin(), keptLinks.end(), [&](const std::wstring& link) {
        // A backslash has to follow the prefix, so "C:\App" does not hold "C:\App2\x".
        return link == strPath ||
               (link.size() > strPath.size() && link.compare(0, strPath.size(), strPath) == 0 &&
                link[strPath.size()] == L'\\');
    });
}

EntryAction ChooseEntryAction(const std::wstring& strPath, DWORD dwAttributes,
                              const std::vector<std::wstring>& keptLinks) {
    // A link already in keptLinks is skipped, so its removal is not tried and logged again.
    if (IsLinkEntry(dwAttributes))
        return std::find(keptLinks.begin(), keptLinks.end(), strPath) != keptLinks.end() ? EntryAction::SkipLink
                                                                                          : EntryAction::RemoveLink;
    // This folder holds a kept link, so it is entered rather than handed to the shell whole.
    if (IsEnteredFolder(dwAttributes) && HoldsKeptLink(strPath, keptLinks)) return EntryAction::Descend;
    return EntryAction::DeleteWhole;
}
