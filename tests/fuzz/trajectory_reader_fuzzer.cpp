// libFuzzer target: arbitrary bytes as a trajectory file. The reader must
// never crash or hang; every point it takes must be the two numbers of
// its line as strtod reads them; it stops at the first line it refuses,
// saying which; and it reads every line of a file it takes whole.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reading/trajectory_reader.h"

namespace {

// Whether a and b are the same double (NaNs alike).
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));  // without its line end
    return lines;
}

// The numbers of a line as blanks (space, tab, CR) separate them.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line + ' ') {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

[[noreturn]] void fail(const char* what, std::size_t line) {
    std::fprintf(stderr, "line %zu: %s\n", line, what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/trajectory-reader-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::close(fd) != 0)
            std::abort();
    }
    TrajectoryReader reader;
    std::string error;
    if (!open_trajectory(reader, path, "fuzz.txt", error)) fail("a regular file is refused", 0);
    const std::vector<std::string> lines = lines_of(text);
    std::size_t taken = 0;
    Point point{};
    while (read_point(reader, point, error)) {
        ++taken;
        if (taken > lines.size()) fail("more points than lines", taken);
        const std::vector<std::string> words = words_of(lines[taken - 1]);
        if (words.size() != 2) fail("a line without two numbers taken", taken);
        if (!same(point.x, std::strtod(words[0].c_str(), nullptr)) ||
            !same(point.y, std::strtod(words[1].c_str(), nullptr)))
            fail("a number taken as another", taken);
        if (text.size() > 0 && taken == lines.size() && text.back() != '\n')
            fail("a line without its end taken", taken);
    }
    if (error.empty()) {
        // The end: every line taken.
        if (taken != lines.size()) fail("lines left unread at the end", taken);
    } else if (error.find("fuzz.txt") == std::string::npos) {
        fail("a refusal that names no file", taken);
    }
    return 0;
}
