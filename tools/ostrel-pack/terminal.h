#pragma once
// Whether a person is watching: progress drawn with "\r" is only for a terminal,
// never for a log file or a pipe.

namespace ostrel_pack {

// True when standard error is a terminal (on Windows: a console).
bool StderrIsTerminal();

} // namespace ostrel_pack
