#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

// One line of progress on a terminal, for work that looks at the clock
// now and then (no timer, no thread): drawn once the work has gone on for
// `delay` seconds, clipped to the terminal's width, redrawn at most four
// times a second, and erased on demand, before any message. Where the
// descriptor is no terminal nothing is ever written. The program and
// trajectory-study both keep theirs so, and count points alike.
struct ProgressLine {
    bool on = false;
    int fd = 2;
    double delay = 0;  // seconds of work before the line is first drawn
    bool drawn = false;
    timespec began{};  // when the present piece of work began
    timespec last{};   // when the line was last drawn
};

// A line on descriptor `fd`, on where it is a terminal.
ProgressLine progress_line_on(int fd, double delay);

// A new piece of work begins (a run, a step): the delay counts from now.
void begin_progress_line(ProgressLine& p);

// Whether the line is to be drawn now: on, past the delay, and a quarter
// of a second after it was last drawn.
bool progress_line_due(ProgressLine& p);

// Draws `text` as the line (call when due).
void draw_progress_line(ProgressLine& p, const char* text);

// Erases the line, if it is drawn.
void clear_progress_line(ProgressLine& p);

// Whether a line stands on the terminal now: a note written on a fatal
// signal erases it first instead of starting a line of its own. Read in a
// signal handler, so lock-free: an int, which every processor reads and
// writes whole (a bool is a byte, which some, riscv64 among them, reach
// only through a lock in libatomic).
inline std::atomic<int> progress_line_drawn{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The seconds of work after which a line is drawn: work that ends sooner
// leaves the terminal as it was.
inline constexpr double progress_line_delay = 0.5;

// A count of points as the lines show it: "4.1 M points".
std::string points_text(std::int64_t points);
