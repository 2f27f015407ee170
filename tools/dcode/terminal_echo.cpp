/*
 * Tells whether standard input is a terminal, and hides typed input while a CEchoOff lives. The
 * constructor saves the current mode, clears only the echo flag and records whether that change
 * took. The destructor restores the saved mode only in that case.
 */
#include "terminal_echo.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <stdio.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace dcode {

#ifdef _WIN32

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

CEchoOff::CEchoOff() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
    m_mode = mode;
    m_active = SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

CEchoOff::~CEchoOff() {
    if (m_active) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(m_mode));
}

#else

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

CEchoOff::CEchoOff() {
    static_assert(sizeof(termios) <= sizeof m_saved, "the saved terminal mode does not fit");
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    std::memcpy(m_saved, &mode, sizeof mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH applies the change once pending output is written and drops input not yet read.
    m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode) == 0;
}

CEchoOff::~CEchoOff() {
    if (!m_active) return;
    termios mode{};
    std::memcpy(&mode, m_saved, sizeof mode);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode);
}

#endif

} // namespace dcode
