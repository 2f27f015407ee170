#pragma once
// Merging one settings key into another while leaving some of the destination's
// own values alone (32-bit view, as CRegistry::CopyKey).
#include <windows.h>

#include <string>
#include <vector>

// Merges the key at strSrcPath into strDestPath below the same root (created when
// missing): every subkey tree as CRegistry::CopyKey does, and every value of the
// key itself except those named in notCopied, which the destination neither gains
// nor loses. TRUE when all of it was copied.
BOOL MergeKeyLeaving(HKEY hRoot, const std::wstring& strSrcPath, const std::wstring& strDestPath,
                     const std::vector<std::wstring>& notCopied);
