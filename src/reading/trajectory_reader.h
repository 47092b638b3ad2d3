#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "models/parameters.h"

// Reading a trajectory file a line at a time: every line two numbers in
// the form the program writes them (decimal with an optional exponent,
// "inf", "-inf" and "nan"), separated by blanks, and ended by a line end
// (a CR before it is taken as a blank). The file is read in large
// blocks into one buffer of fixed size, so files of any length read in
// constant memory; a line longer than any point can be is malformed.
struct TrajectoryReader {
    TrajectoryReader() = default;
    TrajectoryReader(const TrajectoryReader&) = delete;
    TrajectoryReader& operator=(const TrajectoryReader&) = delete;
    ~TrajectoryReader();

    int fd = -1;
    std::string name;  // for messages
    std::size_t line_number = 0;
    std::unique_ptr<char[]> buffer;
    char* begin = nullptr;  // the text read but not yet taken
    char* end = nullptr;
    bool at_end = false;  // nothing more to read from the file
    int open_error = 0;   // errno value of a failed open; 0 once open
};

// The longest line taken for a point; the program's longest is 30.
inline constexpr std::size_t longest_line = 128;

// Opens a regular file; a FIFO or device is refused without waiting for a
// writer. On failure returns false and sets `error` to a message naming
// the file.
bool open_trajectory(TrajectoryReader& reader, const std::string& path, const std::string& name,
                     std::string& error);

// The next point. Returns false at the end of the file, and on a malformed
// line or a read error, when `error` is set to a message naming the file
// and the line.
bool read_point(TrajectoryReader& reader, Point& point, std::string& error);

// One number in the form the program writes it, as read_point takes it,
// the whole of [begin, end): a point's coordinate as the file holds it.
bool parse_written_number(const char* begin, const char* end, double& value);
