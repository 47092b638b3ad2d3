#pragma once

#include <cstdint>
#include <limits>
#include <ostream>

#include "common/flight.h"
#include "frontend/progress.h"
#include "frontend/trajectory_file.h"
#include "models/parameters.h"

// Writes the points of `source` to `file` until its flight ends (the
// stopping rule of common/flight.h). Returns false when the run was cut at
// `max_points` (and says so on `err`). With `progress`, the line on the
// terminal is kept up to date.
template <class Source>
bool run_trajectory(Source source, TrajectoryFile& file, std::ostream& err,
                    std::int64_t max_points = max_points_per_run, Progress* progress = nullptr) {
    // The text cursor is a local pointer, so that it stays in a register
    // while the model's arithmetic and the text go on side by side.
    char* out = file.end;
    const FlightEnd end = fly(
        source,
        [&out, &file, progress](const Point& p, std::int64_t points) {
            out = make_room(file, out);
            if (out == nullptr) return false;  // the failure is reported when the file is closed
            out = write_line(out, file, p.x, p.y);
            if (progress != nullptr && points % progress_check_every == 0) {
                show_progress(*progress, points,
                              file.result.written + static_cast<std::uint64_t>(out - file.buffer));
            }
            return true;
        },
        max_points);
    if (progress != nullptr) clear_progress(*progress);  // before any message, on a clean line
    if (end.stopped) return true;
    file.end = out;
    if (end.cut) {
        err << "trajectory: \"" << file.result.name << "\" stops after " << max_points
            << " points; the flight had not come down yet\n";
    }
    return !end.cut;
}

// The runs of the method table in its order, one file open at a time,
// then the closing messages. Returns true when all the files were written, closed
// and put in place without error (a run cut at `max_points` counts as
// written); each failure is reported on `err`.
bool run_sequence(const Parameters& p, std::ostream& out, std::ostream& err,
                  std::int64_t max_points = max_points_per_run);
