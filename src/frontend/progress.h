#pragma once

#include <cstdint>
#include <ctime>

// One line of progress on a terminal while the runs go on, such as
// "run 3 of 4 (For method Verle 1.txt): 4.1 M points, 78 MB". The runs
// look at the clock only every `check_every` points (no timer, no
// thread), and the line is redrawn at most four times a second; it is
// erased at the end of each run, before any message. Where standard error
// is no terminal nothing is ever written.
struct Progress {
    bool on = false;
    int fd = 2;   // the terminal
    int run = 0;  // 1 to 4
    const char* name = nullptr;
    bool drawn = false;
    timespec last{};  // when the line was last drawn
};

inline constexpr std::int64_t progress_check_every = 4096;

// On when descriptor `fd` is a terminal.
Progress progress_for(int fd);

// At a check: redraws the line when a quarter of a second has passed since
// the last time (at once the first time).
void show_progress(Progress& p, std::int64_t points, std::uint64_t bytes);

// Erases the line, if it was drawn.
void clear_progress(Progress& p);
