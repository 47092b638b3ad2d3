#include "reading/trajectory_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/quoted_text.h"

namespace {

constexpr std::size_t buffer_size = 1 << 18;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One number at `p`, ending at a blank or at `q`; advances `p`. Only the
// program's number text is taken: [-]digits[.digits][e(+|-)digits] (a
// fraction may stand alone after the point), "inf", "-inf" or "nan".
//
// The program writes at most six significant digits, so the digits almost
// always make an integer that a double holds exactly, and one
// multiplication or division by an exact power of ten (up to 10^22) then
// rounds the value correctly. Anything else goes to std::from_chars.
bool parse_number(const char*& p, const char* q, double& value) {
    while (p < q && blank(*p)) ++p;
    const char* const start = p;
    const char* c = start;
    const bool negative = c < q && *c == '-';
    if (negative) ++c;
    std::uint64_t mantissa = 0;
    int digits = 0;      // in the mantissa, leading zeros left out
    int all_digits = 0;  // leading zeros included
    int exponent = 0;
    for (; c < q && digit(*c); ++c, ++all_digits) {
        if (digits < 19) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*c - '0');
            digits += mantissa != 0 ? 1 : 0;
        } else {
            ++exponent;
        }
    }
    if (c < q && *c == '.') {
        for (++c; c < q && digit(*c); ++c, ++all_digits) {
            if (digits < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*c - '0');
                digits += mantissa != 0 ? 1 : 0;
                --exponent;
            }
        }
    }
    if (all_digits == 0) {
        // Only the words themselves, not "infinity" or "nan(123)".
        const char* word_end = start;
        while (word_end < q && !blank(*word_end)) ++word_end;
        const std::string_view word(start, static_cast<std::size_t>(word_end - start));
        if (word != "inf" && word != "-inf" && word != "nan") return false;
        value = word == "nan" ? std::nan("") : word == "inf" ? HUGE_VAL : -HUGE_VAL;
        p = word_end;
        return true;
    }
    if (c < q && (*c == 'e' || *c == 'E')) {
        ++c;
        const bool negative_exponent = c < q && *c == '-';
        if (c < q && (*c == '+' || *c == '-')) ++c;
        if (c == q || !digit(*c)) return false;
        int written = 0;
        for (; c < q && digit(*c); ++c) {
            if (written < 100000) written = written * 10 + (*c - '0');
        }
        exponent += negative_exponent ? -written : written;
    }
    if (c < q && !blank(*c)) return false;
    p = c;
    if (digits <= 15 && exponent >= -22 && exponent <= 22) {
        const auto m = static_cast<double>(mantissa);  // below 10^15: exact
        const double magnitude = exponent >= 0 ? m * powers_of_ten[exponent] : m / powers_of_ten[-exponent];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    const auto [ptr, ec] = std::from_chars(start, c, value);
    return ec == std::errc() && ptr == c;  // beyond a double, say, is no point
}

std::string at_line(const TrajectoryReader& r, const char* what, std::string_view line) {
    return r.name + ':' + std::to_string(r.line_number) + ": " + what + ' ' + quoted(line);
}

std::string system_error(const TrajectoryReader& r, const char* what, int error) {
    return r.name + ": " + what + ": " + std::strerror(error);
}

// Reads more of the file behind what is left; returns false on a read
// error (with `error` set).
bool refill(TrajectoryReader& r, std::string& error) {
    const std::size_t left = static_cast<std::size_t>(r.end - r.begin);
    std::memmove(r.buffer.get(), r.begin, left);
    r.begin = r.buffer.get();
    r.end = r.begin + left;
    while (!r.at_end && r.end < r.buffer.get() + buffer_size) {
        const ssize_t n = ::read(r.fd, r.end, static_cast<std::size_t>(r.buffer.get() + buffer_size - r.end));
        if (n > 0) {
            r.end += n;
            if (r.end - r.begin >= static_cast<std::ptrdiff_t>(buffer_size / 2)) break;
        } else if (n == 0) {
            r.at_end = true;
        } else if (errno != EINTR) {
            error = system_error(r, "cannot read", errno);
            return false;
        }
    }
    return true;
}

}  // namespace

TrajectoryReader::~TrajectoryReader() {
    if (fd >= 0) (void)::close(fd);  // read only: nothing is lost
}

bool open_trajectory(TrajectoryReader& reader, const std::string& path, const std::string& name,
                     std::string& error) {
    reader.name = name;
    reader.line_number = 0;
    if (reader.fd >= 0) (void)::close(reader.fd);
    reader.at_end = false;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    reader.open_error = 0;
    reader.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader.fd < 0) {
        reader.open_error = errno;
        error = system_error(reader, "cannot open", errno);
        return false;
    }
    struct stat st {};
    if (::fstat(reader.fd, &st) != 0) {
        error = system_error(reader, "cannot open", errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = reader.name + ": not a regular file";
        return false;
    }
    const int flags = ::fcntl(reader.fd, F_GETFL);
    if (flags == -1 || ::fcntl(reader.fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        error = system_error(reader, "cannot open", errno);
        return false;
    }
    if (!reader.buffer) reader.buffer = std::make_unique<char[]>(buffer_size);
    reader.begin = reader.end = reader.buffer.get();
    return true;
}

bool read_point(TrajectoryReader& reader, Point& point, std::string& error) {
    const char* line_end = nullptr;
    for (;;) {
        const auto available = static_cast<std::size_t>(reader.end - reader.begin);
        const auto searched = available < longest_line + 1 ? available : longest_line + 1;
        line_end = static_cast<const char*>(std::memchr(reader.begin, '\n', searched));
        if (line_end != nullptr || available > longest_line) break;
        if (reader.at_end) {
            if (available == 0) return false;
            // The program ends every line: a last line without its end is
            // a file cut short.
            ++reader.line_number;
            error = at_line(reader,
                            "a last line without its line end:", std::string_view(reader.begin, available));
            reader.begin = reader.end;
            return false;
        }
        if (!refill(reader, error)) return false;
    }
    ++reader.line_number;
    const char* p = reader.begin;
    if (line_end == nullptr) {
        error = at_line(reader, "a line too long for a point:", std::string_view(p, longest_line + 1));
        return false;
    }
    const std::string_view line(p, static_cast<std::size_t>(line_end - p));
    reader.begin = reader.begin + line.size() + 1;
    if (!parse_number(p, line_end, point.x) || !parse_number(p, line_end, point.y)) {
        error = at_line(reader, "expected two numbers, found", line);
        return false;
    }
    while (p < line_end && blank(*p)) ++p;
    if (p != line_end) {
        error = at_line(reader, "more than two numbers in", line);
        return false;
    }
    return true;
}

bool parse_written_number(const char* begin, const char* end, double& value) {
    const char* p = begin;
    return parse_number(p, end, value) && p == end;
}
