// Keeps Wine's desktop process for the whole run, as a logged-on user's shell keeps
// Windows' desktop. Wine ends its desktop one second after the last program that
// used it; the next program that needs a window (an installer, a console window)
// then starts it again, which costs 0.3-0.6 s and may wait 10 s for Wine's RPC
// service. A thread with a window on the desktop counts as a user of it.
#include <windows.h>

#include "ready_file.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    // Hidden, never shown; its message loop answers broadcasts, so no sender waits on it.
    HWND window = CreateWindowExW(0, L"STATIC", L"zivo-desktop-keeper", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
    if (!window || !zivo_test::SayReady(commandLine)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;  // ended with the wineserver
}
