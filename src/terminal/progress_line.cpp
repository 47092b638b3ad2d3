#include "terminal/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "system/write_all.h"

namespace {

double seconds_between(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// A terminal that takes nothing loses the line: it is only a courtesy.
void put(int fd, const char* text, std::size_t length) { (void)write_all(fd, text, length); }

}  // namespace

ProgressLine progress_line_on(int fd, double delay) {
    ProgressLine p;
    p.on = ::isatty(fd) == 1;
    p.fd = fd;
    p.delay = delay;
    begin_progress_line(p);
    return p;
}

void begin_progress_line(ProgressLine& p) {
    if (::clock_gettime(CLOCK_MONOTONIC, &p.began) != 0) p.on = false;  // no clock: no line
}

bool progress_line_due(ProgressLine& p) {
    if (!p.on) return false;
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    if (seconds_between(p.began, now) < p.delay) return false;
    if (p.drawn && seconds_between(p.last, now) < 0.25) return false;
    p.last = now;
    return true;
}

void draw_progress_line(ProgressLine& p, const char* text) {
    // Clipped to the terminal's width, less a column: a line that wrapped
    // would leave its first part behind at each redraw.
    std::string shown = text;
    winsize size{};
    if (::ioctl(p.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && shown.size() >= size.ws_col)
        shown.resize(size.ws_col - 1U);
    const std::string line = "\r\x1b[K" + shown;
    // Marked before it is written: a signal that comes between the two
    // then erases the line instead of leaving it above its note. Erasing
    // a line not yet written costs nothing.
    p.drawn = true;
    progress_line_drawn.store(1);
    put(p.fd, line.data(), line.size());
}

void clear_progress_line(ProgressLine& p) {
    if (!p.drawn) return;
    put(p.fd, "\r\x1b[K", 4);
    p.drawn = false;
    progress_line_drawn.store(0);
}

std::string points_text(std::int64_t points) {
    char text[40];
    (void)std::snprintf(text, sizeof text, "%.1f M points",
                        static_cast<double>(points) / 1e6);  // always fits
    return text;
}
