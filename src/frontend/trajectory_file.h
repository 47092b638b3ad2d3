#pragma once

#include <cstddef>
#include <cstdio>

#include "frontend/number_text.h"

// A trajectory file being written: "x<separator>y\n" a point, gathered in
// one large buffer and handed to the C library a buffer at a time. Every
// write, the flush and the close are checked; the first failure is kept
// (as an errno value) and the file takes no more text after it.
struct TrajectoryFile {
    std::FILE* file;
    const char* name;
    const char* separator;
    std::size_t separator_length;
    int min_exponent_digits;
    int error;  // 0 while every step has succeeded
    char* end;  // end of the text gathered in `buffer`
    char buffer[1 << 16];
};

// Creates or truncates `name` in the current directory. On failure the
// file is left with its error set, and nothing is ever written.
void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits);

// Hands the gathered text to the C library; sets the error on failure.
void flush_buffer(TrajectoryFile& f);

inline void write_point(TrajectoryFile& f, double x, double y) {
    constexpr std::size_t longest_line = 2 * max_number_text + 8;
    if (static_cast<std::size_t>(f.buffer + sizeof f.buffer - f.end) < longest_line) flush_buffer(f);
    char* out = write_number(f.end, x, f.min_exponent_digits);
    for (std::size_t k = 0; k < f.separator_length; ++k) *out++ = f.separator[k];
    out = write_number(out, y, f.min_exponent_digits);
    *out++ = '\n';
    f.end = out;
}

// Writes out what is left, flushes and closes. Returns true when the file
// was created and every write, the flush and the close succeeded.
bool close_trajectory_file(TrajectoryFile& f);
