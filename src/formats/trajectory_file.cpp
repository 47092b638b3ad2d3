/*
 * Gathers the text of a trajectory in memory and hands it to the system in whole blocks. Opening
 * sets the line form and empties the buffer, flushing carries the unfinished block over to the
 * start, and closing writes that remainder, after which the file can replace its name.
 */
#include "formats/trajectory_file.h"

#include <algorithm>
#include <cstring>

LineForm line_form(const char* separator, int min_exponent_digits) {
    LineForm form{};
    form.separator_length = std::min(std::strlen(separator), sizeof form.separator);
    std::memset(form.separator, ' ', sizeof form.separator);
    std::memcpy(form.separator, separator, form.separator_length);
    form.min_exponent_digits = min_exponent_digits;
    return form;
}

void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits) {
    f.form = line_form(separator, min_exponent_digits);
    f.end = f.buffer;
    (void)open_result(f.result, name);  // a failure stays in result.error
}

void flush_buffer(TrajectoryFile& f, bool all) {
    const std::size_t length = static_cast<std::size_t>(f.end - f.buffer);
    // With 262150 bytes gathered, 262144 go out and 6 stay; below one block nothing goes.
    const std::size_t whole = all ? length : length - length % write_block;
    (void)write_result(f.result, f.buffer, whole);  // a failure stays in result.error
    // With `whole` at 0 the text moves onto itself, which memmove allows.
    std::memmove(f.buffer, f.buffer + whole, length - whole);
    f.end = f.buffer + (length - whole);
}

bool close_trajectory_file(TrajectoryFile& f) {
    if (f.result.fd < 0) return false;
    flush_buffer(f, true);
    return close_result(f.result);
}

bool replace_trajectory_file(TrajectoryFile& f) { return commit_result(f.result); }
