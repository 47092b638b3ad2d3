#pragma once

#include <cstddef>
#include <cstring>

#include "formats/number_text.h"
#include "output/result_file.h"

// A trajectory file being written: "x<separator>y\n" a point, gathered in
// one large buffer and handed to the system a buffer at a time. Every
// write and the close are checked; the first failure is kept (as an errno
// value in `result.error`) and the file takes no more text after it.
//
// The name is opened as a result file (output/result_file.h): it holds its
// old content until replace_trajectory_file puts the complete new one in
// its place (or, where it cannot, keeps it aside), a link stays a link,
// and a FIFO or device is written through.
// The form of a file's lines: the separator after the first number
// (blanks, padded with blanks past separator_length) and the exponent's
// least digits.
struct LineForm {
    char separator[4];
    std::size_t separator_length;
    int min_exponent_digits;
};

LineForm line_form(const char* separator, int min_exponent_digits);

struct TrajectoryFile {
    ResultFile result;  // its `name` is the file's name, as given
    LineForm form;
    char* end;  // end of the text gathered in `buffer`
    // The text goes to the system in whole blocks of 256 KiB (larger is no
    // faster), so that every write but the last starts on a page boundary
    // of the file: the line that runs past a block waits for the next in
    // the room past its end.
    char buffer[(1 << 18) + 2 * max_number_text + 8];
};

// The size of the blocks the text is handed over in.
inline constexpr std::size_t write_block = 1 << 18;

// Opens `name` (relative to the current directory) as above. On failure
// the file is left with its error set, and nothing is ever written.
void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits);

// Hands the gathered text to the system: its whole blocks, the rest
// moved to the buffer's start (or, with `all`, everything); sets the error
// on failure.
void flush_buffer(TrajectoryFile& f, bool all = false);

// Room one line needs in the buffer: two numbers (with write_number's
// spill past the end of the text), the separator and the line end.
inline constexpr std::size_t max_line_text = 2 * max_number_text + 8;
static_assert(sizeof(TrajectoryFile::buffer) == write_block + max_line_text, "a block and a line");

// A line in its two parts, for a writer that puts other work between
// them: the first number and the separator, then the second and the end.
[[gnu::always_inline]] inline char* write_line_start(char* out, const LineForm& f, double x) {
    out = write_number(out, x, f.min_exponent_digits);
    std::memcpy(out, f.separator, 4);  // the separator is at most 4 blanks
    return out + f.separator_length;
}

[[gnu::always_inline]] inline char* write_line_end(char* out, const LineForm& f, double y) {
    out = write_number(out, y, f.min_exponent_digits);
    *out++ = '\n';
    return out;
}

[[gnu::always_inline]] inline char* write_line(char* out, const LineForm& f, double x, double y) {
    return write_line_end(write_line_start(out, f, x), f, y);
}

// Where the next line goes: `out` itself while it is within the first
// block (the buffer has room for a whole line past it), else past what is
// left of the text once the block has been handed to the system. Returns
// nullptr when the file has failed.
inline char* make_room(TrajectoryFile& f, char* out) {
    if (out < f.buffer + write_block) return out;
    f.end = out;
    flush_buffer(f);
    return f.result.error == 0 ? f.end : nullptr;
}

// Writes out what is left and closes. Returns true when the file was
// opened and every write and the close succeeded; otherwise its temporary
// file, if any, is removed and the name keeps its old content.
bool close_trajectory_file(TrajectoryFile& f);

// Puts a closed, complete file in place of its name. Returns false when
// the name keeps its old content (result_message says why, and where the
// new file is kept, if anywhere).
bool replace_trajectory_file(TrajectoryFile& f);
