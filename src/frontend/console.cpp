/*
 * Stream buffers over plain descriptors that keep the errno of their first failure and leave the
 * descriptor alone from then on. Input refills its buffer once the stream has used it up, and
 * looks for the byte-order mark on the first fill only. Output empties its buffer when it is full
 * or flushed.
 */
#include "frontend/console.h"

#include "system/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr unsigned char byte_order_mark[3] = {0xef, 0xbb, 0xbf};

}  // namespace

long ConsoleInput::read_some(std::size_t at) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_ + at, sizeof buffer_ - at);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        error_ = errno;
        // A failure returns 0 just as the end does; only `error_` tells them apart.
        return 0;
    }
}

ConsoleInput::int_type ConsoleInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    std::size_t size = static_cast<std::size_t>(read_some(0));
    std::size_t start = 0;
    if (at_start_) {
        at_start_ = false;
        // A terminal hands over a line at a time: read on while what came
        // is a beginning of the mark.
        auto mark_so_far = [this, &size]() {
            // 0xef alone reads on, 0xef 0x41 stops at once. An empty read must stop here, since
            // comparing zero bytes always matches.
            return size < sizeof byte_order_mark && size > 0 &&
                   std::memcmp(buffer_, byte_order_mark, size) == 0;
        };
        while (mark_so_far()) {
            const long more = read_some(size);
            if (more == 0) break;
            size += static_cast<std::size_t>(more);
        }
        if (size >= sizeof byte_order_mark &&
            std::memcmp(buffer_, byte_order_mark, sizeof byte_order_mark) == 0) {
            start = sizeof byte_order_mark;
            // The mark came alone: without another read, the input would seem to end before its
            // text.
            if (size == start) {
                size = static_cast<std::size_t>(read_some(0));
                start = 0;
            }
        }
    }
    if (size == start) return traits_type::eof();
    setg(buffer_, buffer_ + start, buffer_ + size);
    return traits_type::to_int_type(*gptr());
}

bool ConsoleOutput::write_out() {
    const char* p = pbase();
    const char* const end = pptr();
    // The buffer is emptied before the outcome is known, so a failed write drops its text.
    setp(buffer_, buffer_ + sizeof buffer_);
    if (error_ == 0) error_ = write_all(fd_, p, static_cast<std::size_t>(end - p));
    return error_ == 0;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
    if (!write_out()) return traits_type::eof();
    // Called with eof there is no character to store, and not_eof gives a value that means
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int ConsoleOutput::sync() { return write_out() ? 0 : -1; }

int read_error(const std::istream& in) {
    const auto* console = dynamic_cast<const ConsoleInput*>(in.rdbuf());
    return console != nullptr ? console->error() : 0;
}
