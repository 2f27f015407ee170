#pragma once
// The checker's four modal dialogs. Each returns the id of the button that closed
// it: 1 for OK/Continue, 2 for Cancel or the single button of dialogs 121 and 109,
// and 0 when it was closed from the title bar or could not be created.
#include <windows.h>

INT_PTR ShowOtherProductDialog(HINSTANCE hInstance);      // 102: remove the other edition?
INT_PTR ShowMultipleProductsDialog(HINSTANCE hInstance);  // 118: remove several editions?
INT_PTR ShowNewerVersionDialog(HINSTANCE hInstance);      // 121: a newer version is installed
INT_PTR ShowPackageErrorDialog(HINSTANCE hInstance);      // 109: setup.ini cannot be read
