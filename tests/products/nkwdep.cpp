// A library NKWAPI.dll can depend on, to show where its dependencies are found.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI NkwDepPing() { return 1; }
