#pragma once
// The checker's modal dialogs, shown by the id of their row (base/dialog_table.h).
// Each returns the id of the button that closed it: 1 for OK/Continue, 2 for Cancel
// or the single button of a notice, and 0 when it was closed from the title bar or
// could not be created (an id without a row included). Given a time limit
// (INFINITE: none), a dialog nobody answers closes itself and returns
// kDialogTimedOut.
#include <windows.h>

#include "base/dialog_table.h"

INT_PTR ShowDialog(int nId, HINSTANCE hInstance, DWORD dwTimeoutMs = INFINITE);
