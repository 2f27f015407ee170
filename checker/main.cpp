#include <windows.h>

#include "entry.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR pszCommandTail, int) {
    return VetragoMain(hInstance, pszCommandTail);
}
