#include <windows.h>

#include "run/entry.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR pszCommandTail, int) {
    return VetragoMain(hInstance, pszCommandTail);
}
