#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "system/write_all.h"

// One line of a tool's standard error, as gnulib's error() writes it:
// "PROGRAM: " and the parts of the message as a stream forms them, then a
// line end, handed to the system in one write, so that the lines of
// threads side by side never mix. A line that cannot be written is lost
// (there is nowhere left to say so), as error()'s is.
template <class... Parts>
void error_line(const char* program, Parts&&... parts) {
    std::ostringstream line;
    line << program << ": ";
    (line << ... << std::forward<Parts>(parts));
    line << '\n';
    const std::string text = line.str();
    (void)write_all(2, text.data(), text.size());
}
