#pragma once

#include <istream>
#include <streambuf>

// Standard input and output as the program uses them: plain descriptors
// behind stream buffers of their own, so that a failed read or write keeps
// the system's reason for the message. The dialogue and the closing
// messages go through these; diagnostics go to std::cerr.

// Reads a descriptor. A UTF-8 byte-order mark at the very start of the
// input (what some editors write) is skipped. After a failed read the
// input ends and `error` holds the reason.
class ConsoleInput : public std::streambuf {
public:
    explicit ConsoleInput(int fd) : fd_(fd) {}
    int error() const { return error_; }

protected:
    int_type underflow() override;

private:
    // Reads once into `buffer_` at `at`; returns the count, 0 at the end.
    long read_some(std::size_t at);

    int fd_;
    int error_ = 0;
    bool at_start_ = true;
    char buffer_[1 << 16] = {};
};

// Writes a descriptor, a buffer at a time and on every flush. After a
// failed write everything else is dropped and `error` holds the reason.
class ConsoleOutput : public std::streambuf {
public:
    explicit ConsoleOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool write_out();

    int fd_;
    int error_ = 0;
    char buffer_[1 << 12] = {};
};

// The reason a read of `in` failed, when it reads a ConsoleInput that
// failed; 0 otherwise.
int read_error(const std::istream& in);
