#pragma once
// Opening keys below a root by path. In the user's hive the user may have made any
// key on the way a registry link (to a machine key, say) or may swap one in later:
// a key is used there only when its registry name is the root's name followed by
// the path asked for, so that no link on the way is ever followed; one that is
// made when missing is created below the last key found to be the user's own, and
// a key is deleted through a handle on that very key. Other roots are used as they
// are. A refused key gives ERROR_CANT_RESOLVE_FILENAME.
#include <windows.h>

#include <string>

#include "registry_root.h"

namespace zivo {

// Whether the registry name of a key opened at strPath below a root named
// strRootName is that place (letter case aside).
bool IsKeyAtPath(const std::wstring& strKeyName, const std::wstring& strRootName, const std::wstring& strPath);

// RegOpenKeyExW of strPath below the root, checked as above.
LONG OpenKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM sam, HKEY* phKey);

// RegCreateKeyExW of strPath below the root, checked as above.
LONG CreateKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM sam, HKEY* phKey);

// Deletes the key strPath (one without subkeys) through a handle on it; a key that
// is not there counts as deleted.
LONG DeleteKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM view);

} // namespace zivo
