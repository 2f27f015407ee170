#pragma once
// The checker's four modal dialogs. Each returns the id of the button that closed
// it: 1 for OK/Continue, 2 for Cancel or the single button of dialogs 121 and 109,
// and 0 when it was closed from the title bar or could not be created. Given a
// time limit (INFINITE: none), a dialog nobody answers closes itself and returns
// kDialogTimedOut.
#include <windows.h>

#include "apply/run_actions.h"  // kDialogTimedOut

INT_PTR ShowOtherProductDialog(HINSTANCE hInstance, DWORD dwTimeoutMs = INFINITE);      // 102: remove the other edition?
INT_PTR ShowMultipleProductsDialog(HINSTANCE hInstance, DWORD dwTimeoutMs = INFINITE);  // 118: remove several editions?
INT_PTR ShowNewerVersionDialog(HINSTANCE hInstance, DWORD dwTimeoutMs = INFINITE);      // 121: a newer version is installed
INT_PTR ShowPackageErrorDialog(HINSTANCE hInstance, DWORD dwTimeoutMs = INFINITE);      // 109: setup.ini cannot be read
