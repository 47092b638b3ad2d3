#pragma once

#include <cstdint>
#include <limits>
#include <ostream>

#include "frontend/progress.h"
#include "frontend/trajectory_file.h"
#include "models/parameters.h"

// A run ends with its first point whose height is below zero or not a
// number. A flight that never comes down would run forever, so a run also
// ends at a height of +infinity (nothing comes back from there) and after
// this many points.
inline constexpr std::int64_t max_points_per_run = 100'000'000;
// The closed-form models count their points in a 32-bit int.
static_assert(max_points_per_run <= INT32_MAX, "the sample index must not overflow");

// Writes the points of `source` to `file` until the run ends, as above.
// Returns false when the run was cut at `max_points` (and says so on `err`).
// With `progress`, the line on the terminal is kept up to date.
template <class Source>
bool run_trajectory(Source source, TrajectoryFile& file, std::ostream& err,
                    std::int64_t max_points = max_points_per_run, Progress* progress = nullptr) {
    // The source is a local copy and the text cursor a local pointer, so
    // that the model's state stays in registers while the text is written.
    // Each point's line is written after the next point is computed: the
    // two are independent, so the processor works on the next point's
    // arithmetic while it forms this point's text. A point is written
    // within one point of being computed, and the file and the stopping
    // rule are as if each were written at once.
    char* out = file.end;
    std::int64_t points = 0;
    bool complete = max_points > 0;
    if (complete) {
        Point p = next_point(source);
        for (;;) {
            ++points;
            const bool last = !(p.y >= 0 && p.y < std::numeric_limits<double>::infinity());
            if (!last && points == max_points) complete = false;
            out = make_room(file, out);
            if (out == nullptr) {  // the failure is reported when the file is closed, on a clean line
                if (progress != nullptr) clear_progress(*progress);
                return true;
            }
            if (last || !complete) {
                out = write_line(out, file, p.x, p.y);
                break;
            }
            const Point next = next_point(source);
            out = write_line(out, file, p.x, p.y);
            p = next;
            if (progress != nullptr && points % progress_check_every == 0) {
                show_progress(*progress, points,
                              file.result.written + static_cast<std::uint64_t>(out - file.buffer));
            }
        }
    }
    file.end = out;
    if (progress != nullptr) clear_progress(*progress);
    if (!complete) {
        err << "trajectory: \"" << file.result.name << "\" stops after " << max_points
            << " points; the flight had not come down yet\n";
    }
    return complete;
}

// The four runs in their fixed order, one file open at a time, then the
// closing messages. Returns true when all four files were written, closed
// and put in place without error (a run cut at `max_points` counts as
// written); each failure is reported on `err`.
bool run_sequence(const Parameters& p, std::ostream& out, std::ostream& err,
                  std::int64_t max_points = max_points_per_run);
