/*
 * Turns the bytes done into one status line and decides when to redraw it. Update asks the clock,
 * ProgressDue lets the first draw wait a second and later ones a quarter of a second, and Draw
 * writes the text after a carriage return. End writes the newline once and then drops the stream,
 * so Finish followed by destruction ends the line only once, and a line that was never drawn gets
 * no newline.
 */
#include "build_progress.h"

#include <chrono>
#include <cstdio>

namespace ostrel_pack {
namespace {

constexpr double kFirstDrawAfter = 1.0;
constexpr double kRedrawAfter = 0.25;
const char kPrefix[] = "ostrel-pack: ";

// Three figures in the largest binary unit that keeps the value at 1 or more.
std::string Bytes(double value) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    size_t unit = 0;
    // Stops at EiB: a uint64_t never reaches 1024 EiB, so the unit table is never outrun.
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Whole bytes have no fraction. In larger units there are fewer decimals as the value grows,
    // keeping three figures: 1536 gives 1.50 KiB and 15360 gives 15.0 KiB.
    if (unit == 0) std::snprintf(text, sizeof text, "%.0f B", value);
    else std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value,
                       kUnits[unit]);
    return text;
}

} // namespace

// The percentage is computed in long double, so done * 100 cannot wrap as it could in uint64_t. It
// is truncated: 999 of 1000 bytes shows 99%.
std::string ProgressText(uint64_t done, uint64_t total, double elapsedSeconds) {
    // Files may grow while they are read: never more than all of it.
    unsigned percent = total == 0 || done >= total
                           ? 100u
                           : static_cast<unsigned>(static_cast<long double>(done) * 100 / total);
    std::string text = Bytes(static_cast<double>(done)) + " of " + Bytes(static_cast<double>(total)) + " (" +
                       std::to_string(percent) + "%)";
    // Leaving out the rate at zero seconds avoids dividing by zero.
    if (elapsedSeconds > 0) text += ", " + Bytes(static_cast<double>(done) / elapsedSeconds) + "/s";
    return text;
}

bool ProgressDue(double elapsedSeconds, double lastDrawn) {
    // From -1, nothing is drawn before 1.0 s. If the line is drawn at 1.1 s, the next draw comes
    // at 1.35 s or later.
    if (lastDrawn < 0) return elapsedSeconds >= kFirstDrawAfter;
    return elapsedSeconds - lastDrawn >= kRedrawAfter;
}

CProgressLine::Clock CProgressLine::SteadyClock() {
    return [start = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

CProgressLine::CProgressLine(std::ostream* stream, uint64_t total, Clock elapsed)
    : m_stream(stream), m_total(total), m_elapsed(std::move(elapsed)) {}

CProgressLine::~CProgressLine() { End(); }

void CProgressLine::Update(uint64_t done) {
    if (!m_stream) return;
    double elapsed = m_elapsed();
    if (ProgressDue(elapsed, m_lastDrawn)) Draw(done, elapsed);
}

void CProgressLine::Finish() {
    // A line that was never drawn stays silent, so a short build prints no final state either.
    if (!m_stream || m_lastDrawn < 0) return;
    Draw(m_total, m_elapsed());
    End();
}

void CProgressLine::Draw(uint64_t done, double elapsed) {
    std::string text = kPrefix + ProgressText(done, m_total, elapsed);
    size_t width = text.size();
    // Since \r only moves the cursor back, spaces blank the tail of a longer earlier line.
    if (width < m_width) text.append(m_width - width, ' ');
    m_width = width;
    *m_stream << '\r' << text << std::flush;
    m_lastDrawn = elapsed;
}

void CProgressLine::End() {
    if (!m_stream || m_lastDrawn < 0) return;
    *m_stream << '\n' << std::flush;
    // With the stream dropped, later Update, Finish and End calls do nothing.
    m_stream = nullptr;
}

} // namespace ostrel_pack
