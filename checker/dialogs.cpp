// Placeholder until the dialog templates land: every dialog counts as closed
// without a button.
#include "dialogs.h"

INT_PTR ShowOtherProductDialog(HINSTANCE) { return 0; }
INT_PTR ShowMultipleProductsDialog(HINSTANCE) { return 0; }
INT_PTR ShowNewerVersionDialog(HINSTANCE) { return 0; }
INT_PTR ShowPackageErrorDialog(HINSTANCE) { return 0; }
