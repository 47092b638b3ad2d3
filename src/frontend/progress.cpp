/*
 * Words a run's point and byte counts for the terminal line, whose timing and drawing are left to
 * the progress_line functions.
 */
#include "frontend/progress.h"

#include <cstdio>

#include "domain/methods.h"

Progress progress_for(int fd) {
    Progress p;
    p.line = progress_line_on(fd, progress_line_delay);
    return p;
}

void show_progress(Progress& p, std::int64_t points, std::uint64_t bytes) {
    if (!progress_line_due(p.line)) return;
    char text[512];
    // `name` starts null and must be set before this; megabytes are decimal: 78400000 bytes print
    // as "78 MB".
    const int n = std::snprintf(text, sizeof text, "run %d of %zu (%s): %s, %.0f MB", p.run, method_count,
                                p.name, points_text(points).c_str(), static_cast<double>(bytes) / 1e6);
    if (n > 0) draw_progress_line(p.line, text);  // a name too long for the line is cut
}

void clear_progress(Progress& p) { clear_progress_line(p.line); }
