#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "system/write_all.h"

// Where every message of an executable goes, with its name held once:
// each line is "PROGRAM: " and the parts of the message as a stream forms
// them, then a line end, as gnulib's error() writes it, handed on whole in
// one write, so that the lines of threads side by side never mix. It goes
// to standard error, or to a stream (the program's own std::cerr, a
// test's). A line that cannot be written is lost (there is nowhere left
// to say so), as error()'s is. (What is said where no memory may be
// taken, a fatal signal's handler and the end for memory exhausted or an
// internal error, writes its fixed words itself: output/fatal_signals.cpp,
// output/program_start.cpp.)
class ErrorSink {
public:
    explicit ErrorSink(const char* program, std::ostream* stream = nullptr)
        : program_(program), stream_(stream) {}

    const char* program() const { return program_; }

    template <class... Parts>
    void say(Parts&&... parts) const {
        std::ostringstream line;
        line << program_ << ": ";
        (line << ... << std::forward<Parts>(parts));
        line << '\n';
        const std::string text = line.str();
        if (stream_ != nullptr) {
            stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
            stream_->flush();
        } else {
            (void)write_all(2, text.data(), text.size());
        }
    }

private:
    const char* program_;
    std::ostream* stream_;
};
