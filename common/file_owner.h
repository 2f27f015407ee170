#pragma once
// Who owns a file a program writes into. In C:\Windows\Temp (the temporary folder
// of a run as SYSTEM) a standard user may create a log first and keep reading it as
// its owner: a file owned by anyone but the system, the administrators or the
// program's own user is not the program's to write into. Both programs keep this
// rule for their logs and dumps.
#include <windows.h>

enum class FileOwnerKind { System, Administrators, ProcessUser, Other, Unknown };

// Whether a file of that owner may be written into as it is.
bool OwnerKeepsFile(FileOwnerKind kind);

// The owner of an open file (the handle needs READ_CONTROL); no heap.
FileOwnerKind QueryFileOwnerKind(HANDLE hFile);

// The query the programs' files use; a test puts its own in place (null: the real one).
using FileOwnerQueryFn = FileOwnerKind (*)(HANDLE);
void SetFileOwnerQuery(FileOwnerQueryFn pfnQuery);
FileOwnerKind FileOwnerOf(HANDLE hFile);
