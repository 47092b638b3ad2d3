#include "frontend/progress.h"

#include "common/methods.h"
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A terminal that takes nothing loses the line: it is only a courtesy.
void put(int fd, const char* text, std::size_t length) { (void)write_all(fd, text, length); }

double seconds_between(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

}  // namespace

Progress progress_for(int fd) {
    Progress p;
    p.on = ::isatty(fd) == 1;
    p.fd = fd;
    return p;
}

void show_progress(Progress& p, std::int64_t points, std::uint64_t bytes) {
    if (!p.on) return;
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return;
    if (p.drawn && seconds_between(p.last, now) < 0.25) return;
    char line[512];
    const int n = std::snprintf(line, sizeof line, "\r\x1b[Krun %d of %zu (%s): %.1f M points, %.0f MB", p.run, method_count,
                                p.name, static_cast<double>(points) / 1e6, static_cast<double>(bytes) / 1e6);
    if (n <= 0) return;
    put(p.fd, line,
        static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
    p.drawn = true;
    p.last = now;
}

void clear_progress(Progress& p) {
    if (!p.drawn) return;
    put(p.fd, "\r\x1b[K", 4);
    p.drawn = false;
}
