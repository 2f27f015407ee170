// The progress line of a long build: its text, when it is drawn, and that it always
// leaves the terminal at the start of a fresh line.
#include <gtest/gtest.h>

#include <sstream>

#include "build_progress.h"

using namespace ostrel_pack;

namespace {

// Sizes in the expected texts use binary units, so 1280 MiB is 1.25 GiB.
constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;

} // namespace

TEST(BuildProgress, Text) {
    struct Case { uint64_t done; uint64_t total; double elapsed; const char* text; };
    const Case cases[] = {
        {.done = 0, .total = 4 * kGiB, .elapsed = 0, .text = "0 B of 4.00 GiB (0%)"},
        {.done = 1280 * kMiB, .total = 4 * kGiB, .elapsed = 5, .text = "1.25 GiB of 4.00 GiB (31%), 256 MiB/s"},
        {.done = 999, .total = 1000, .elapsed = 1, .text = "999 B of 1000 B (99%), 999 B/s"},
        {.done = 1536, .total = 50 * kMiB, .elapsed = 2, .text = "1.50 KiB of 50.0 MiB (0%), 768 B/s"},
        {.done = 4 * kGiB, .total = 4 * kGiB, .elapsed = 16, .text = "4.00 GiB of 4.00 GiB (100%), 256 MiB/s"},
        // A file that grew while it was read: never past all of it.
        {.done = 5 * kGiB, .total = 4 * kGiB, .elapsed = 10, .text = "5.00 GiB of 4.00 GiB (100%), 512 MiB/s"},
        {.done = 0, .total = 0, .elapsed = 1, .text = "0 B of 0 B (100%), 0 B/s"},
        {.done = 3 * (1ull << 40), .total = ~0ull, .elapsed = 3,
         .text = "3.00 TiB of 16.0 EiB (0%), 1.00 TiB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ProgressText(c.done, c.total, c.elapsed)) << c.done << " of " << c.total;
}

TEST(BuildProgress, DrawnAfterASecondThenAtMostFourTimesASecond) {
    struct Case { double elapsed; double lastDrawn; bool due; };
    const Case cases[] = {
        {.elapsed = 0, .lastDrawn = -1, .due = false},
        {.elapsed = 0.99, .lastDrawn = -1, .due = false},
        {.elapsed = 1.0, .lastDrawn = -1, .due = true},
        {.elapsed = 7, .lastDrawn = -1, .due = true},
        {.elapsed = 1.2, .lastDrawn = 1.0, .due = false},
        {.elapsed = 1.25, .lastDrawn = 1.0, .due = true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.due, ProgressDue(c.elapsed, c.lastDrawn)) << c.elapsed << " after " << c.lastDrawn;
}

// In the second case, 0.5 s is too early, 1.0 draws 200 B, 1.1 comes only 0.1 s after that draw,
// and 2.0 draws 400 B. Finish at 2.5 s then draws all 1000 B at 1000 / 2.5 = 400 B/s and ends the
// line. A build that never drew writes nothing at all, not even a line end.
TEST(BuildProgress, LineIsRedrawnInPlaceAndEndedOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, uint64_t>> updates;  // (seconds, bytes done)
        bool finished;
        std::string drawn;
    };
    const std::string p = "\rostrel-pack: ";
    const Case cases[] = {
        {.what = "a short build says nothing", .updates = {{0.1, 500}, {0.9, 1000}}, .finished = true, .drawn = ""},
        {.what = "a long build ends at all of it",
         .updates = {{0.5, 100}, {1.0, 200}, {1.1, 300}, {2.0, 400}},
         .finished = true,
         .drawn = p + "200 B of 1000 B (20%), 200 B/s" + p + "400 B of 1000 B (40%), 200 B/s" + p +
                  "1000 B of 1000 B (100%), 400 B/s\n"},
        {.what = "a shorter text blanks the rest of the longer one",
         .updates = {{1.0, 1000}, {2.0, 1000}},
         .finished = false,
         .drawn = p + "1000 B of 1000 B (100%), 1000 B/s" + p + "1000 B of 1000 B (100%), 500 B/s \n"},
        {.what = "a failed build leaves its last state and a line end",
         .updates = {{1.5, 300}},
         .finished = false,
         .drawn = p + "300 B of 1000 B (30%), 200 B/s\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        double now = 0;
        {
            // The clock is a lambda reading now, so each Update sees exactly the seconds the case
            // gives.
            CProgressLine line(&stream, 1000, [&now] { return now; });
            for (const auto& [seconds, done] : c.updates) {
                now = seconds;
                line.Update(done);
            }
            // Moving the clock on gives Finish, or the destructor, a later time than the last
            // update. This is the 2.5 s used in the traced case.
            now += 0.5;
            if (c.finished) line.Finish();
        }
        EXPECT_EQ(c.drawn, stream.str()) << c.what;
    }
}
