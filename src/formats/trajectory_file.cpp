/*
 * Lines gathered in the buffer leave for the result file in whole blocks, and closing drains the
 * rest before a replacement can follow. set_line_form comes before any line, since it points `end`
 * at the start of the buffer.
 */
#include "formats/trajectory_file.h"

#include <cstring>

void set_line_form(TrajectoryFile& f, const char* separator, int min_exponent_digits) {
    f.separator_length = std::strlen(separator);
    if (f.separator_length > sizeof f.separator) f.separator_length = sizeof f.separator;
    std::memset(f.separator, ' ', sizeof f.separator);
    std::memcpy(f.separator, separator, f.separator_length);
    f.min_exponent_digits = min_exponent_digits;
    f.end = f.buffer;
}

void open_trajectory_file(TrajectoryFile& f, const char* name, const char* separator,
                          int min_exponent_digits) {
    set_line_form(f, separator, min_exponent_digits);
    (void)open_result(f.result, name);  // a failure stays in result.error
}

void flush_buffer(TrajectoryFile& f, bool all) {
    const std::size_t length = static_cast<std::size_t>(f.end - f.buffer);
    // With 262150 bytes gathered, 262144 go out and 6 stay; below one block nothing goes unless
    // `all` is set.
    const std::size_t whole = all ? length : length - length % write_block;
    (void)write_result(f.result, f.buffer, whole);  // a failure stays in result.error
    // At `whole` 0 source and destination coincide, which memcpy forbids.
    std::memmove(f.buffer, f.buffer + whole, length - whole);
    f.end = f.buffer + (length - whole);
}

bool close_trajectory_file(TrajectoryFile& f) {
    if (f.result.fd < 0) return false;
    flush_buffer(f, true);
    return close_result(f.result);
}

bool replace_trajectory_file(TrajectoryFile& f) { return commit_result(f.result); }
