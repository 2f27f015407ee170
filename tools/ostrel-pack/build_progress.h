#pragma once
// The line a long build keeps up to date on a terminal, so that minutes of copying
// do not pass without a word: bytes done of the package's size, and the rate.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace ostrel_pack {

// "1.25 GiB of 4.00 GiB (31%), 256 MiB/s"; the rate left out before any time passed.
std::string ProgressText(uint64_t done, uint64_t total, double elapsedSeconds);

// Whether the line is drawn now: not in the first second (a short build stays
// silent), then at most four times a second. lastDrawn < 0: not drawn yet.
bool ProgressDue(double elapsedSeconds, double lastDrawn);

// Draws on stream, each time over the last with "\r"; a null stream draws nothing.
// The line, once drawn, is ended with a newline by Finish or, when the build fails
// first, on destruction, so a message after it starts on a line of its own.
class CProgressLine {
public:
    // Seconds since the build began; the steady clock unless a test sets the time.
    using Clock = std::function<double()>;
    CProgressLine(std::ostream* stream, uint64_t total, Clock elapsed = SteadyClock());
    ~CProgressLine();
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;
    void Update(uint64_t done);
    // The last state, drawn if the line was shown at all.
    void Finish();
private:
    static Clock SteadyClock();
    void Draw(uint64_t done, double elapsed);
    void End();
    std::ostream* m_stream;
    uint64_t m_total;
    Clock m_elapsed;
    double m_lastDrawn = -1;
    size_t m_width = 0;  // of the text drawn last, to blank what a shorter one leaves
};

} // namespace ostrel_pack
