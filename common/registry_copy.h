#pragma once
// Copying a key's tree within the registry (an edition's settings set aside and put
// back). What comes from the user's hive is the user's to shape: it is measured
// first and copied only when it holds no link (registry_path.h) and stays within
// the bounds below; otherwise nothing is copied and the caller logs why.
#include <windows.h>

#include <string>
#include <vector>

namespace zivo {

// What one copy out of the user's hive may carry: levels below the key, keys in
// all (the key itself counted), values in all, and their data.
struct RegCopyBounds {
    DWORD dwMaxDepth;
    DWORD dwMaxKeys;
    DWORD dwMaxValues;
    ULONGLONG cbMaxData;
};
inline constexpr RegCopyBounds kUserHiveCopyBounds = {8, 256, 4096, 4ull << 20};

enum class RegCopyResult {
    Copied,
    NotFound,  // no key at the source
    Link,      // a key of the tree is a link (or leads elsewhere): left as it is
    TooLarge,  // beyond the bounds: left as it is
    Failed,    // a key or value could not be read or written
};

struct RegCopyOutcome {
    RegCopyResult result = RegCopyResult::Failed;
    // What was seen of the source (up to where the measuring stopped).
    DWORD dwKeys = 0;
    DWORD dwValues = 0;
    ULONGLONG cbData = 0;
    DWORD dwDepth = 0;
};

// Whether what was seen stays within the bounds.
bool WithinBounds(const RegCopyOutcome& seen, const RegCopyBounds& bounds);

// Copies the values and subkeys of strSrcPath below hSrcRoot into strDestPath below
// hDestRoot (created when missing), in the 32-bit view; values of the source key
// itself named in notCopied (any letter case) are left out. Roots are predefined
// keys (see CRootHandle).
RegCopyOutcome CopyKeyTree(HKEY hDestRoot, HKEY hSrcRoot, const std::wstring& strSrcPath,
                           const std::wstring& strDestPath, const std::vector<std::wstring>& notCopied = {});

} // namespace zivo
