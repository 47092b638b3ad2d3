#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "frontend/number_text.h"

// A trajectory file being written: "x<separator>y\n" a point, gathered in
// one large buffer and handed to the C library a buffer at a time. Every
// write, the flush and the close are checked; the first failure is kept
// (as an errno value) and the file takes no more text after it.
struct TrajectoryFile {
    std::FILE* file;
    const char* name;
    char separator[4];  // blanks, padded with blanks past separator_length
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

// Room one line needs in the buffer: two numbers (with write_number's
// spill past the end of the text), the separator and the line end.
inline constexpr std::size_t max_line_text = 2 * max_number_text + 8;

inline char* write_line(char* out, const TrajectoryFile& f, double x, double y) {
    out = write_number(out, x, f.min_exponent_digits);
    std::memcpy(out, f.separator, 4);  // the separator is at most 4 blanks
    out = write_number(out + f.separator_length, y, f.min_exponent_digits);
    *out++ = '\n';
    return out;
}

// Writes out what is left, flushes and closes. Returns true when the file
// was created and every write, the flush and the close succeeded.
bool close_trajectory_file(TrajectoryFile& f);
