#pragma once
// Who owns a file the checker writes into. In C:\Windows\Temp (the temporary
// folder of a run as SYSTEM) a standard user may create the log first and keep
// reading it as its owner: a file owned by anyone but the system, the
// administrators or the checker's own user is not the checker's to write into.
#include <windows.h>

enum class FileOwnerKind { System, Administrators, ProcessUser, Other, Unknown };

// Whether a file of that owner may be written into as it is.
bool OwnerKeepsFile(FileOwnerKind kind);

// The owner of an open file (the handle needs READ_CONTROL); no heap.
FileOwnerKind QueryFileOwnerKind(HANDLE hFile);

// The query the checker's files use; a test puts its own in place (null: the real one).
using FileOwnerQueryFn = FileOwnerKind (*)(HANDLE);
void SetFileOwnerQuery(FileOwnerQueryFn pfnQuery);
FileOwnerKind FileOwnerOf(HANDLE hFile);
