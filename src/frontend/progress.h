#pragma once

#include <cstdint>

#include "terminal/progress_line.h"

// The program's line of progress on a terminal while the runs go on, such
// as "run 3 of 4 (For method Verle 1.txt): 4.1 M points, 78 MB": drawn once
// the runs have gone on for half a second, redrawn at most four times a
// second, erased at the end of each run, before any message
// (terminal/progress_line.h). The runs look at the
// clock only every `progress_check_every` points.
struct Progress {
    ProgressLine line;
    int run = 0;  // 1 for the first
    const char* name = nullptr;
    bool on() const { return line.on; }
};

inline constexpr std::int64_t progress_check_every = 4096;

// On when descriptor `fd` is a terminal.
Progress progress_for(int fd);

// At a check: redraws the line when it is due.
void show_progress(Progress& p, std::int64_t points, std::uint64_t bytes);

// Erases the line, if it was drawn.
void clear_progress(Progress& p);
