#pragma once
// Standard input as a terminal: whether it is one, and its echo turned off while a
// pass phrase is typed there, so the phrase is not left on the screen.

namespace dcode {

bool StdinIsTerminal();

// Turns the echo of standard input off for its lifetime when it is a terminal (a
// console on Windows); nothing when it is not or the mode cannot be changed.
class CEchoOff {
public:
    CEchoOff();
    ~CEchoOff();
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;
    bool Active() const { return m_active; }

private:
    bool m_active = false;
#ifdef _WIN32
    unsigned long m_mode = 0;
#else
    unsigned char m_saved[128] = {};  // the struct termios before (opaque here)
#endif
};

} // namespace dcode
