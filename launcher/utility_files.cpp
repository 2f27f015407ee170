/*
 * Cuts nCount trailing parts off a path, in place, one part per pass.
 */
#include "utility.h"

#include "handles.h"
#include "module_info.h"

void CUtility::RemovePathLevels(std::wstring& strPath, int nCount) {
    for (int i = 0; i < nCount; ++i) CutLastPathPart(strPath);
}
