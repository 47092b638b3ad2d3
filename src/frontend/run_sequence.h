#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "domain/flight.h"
#include "formats/trajectory_file.h"
#include "frontend/progress.h"
#include "models/parameters.h"
#include "terminal/error_sink.h"

// The observer that writes a run's lines: a whole line at a time, or in
// its two parts (domain/flight.h).
struct LineWriter {
    // The text cursor, a local of run_trajectory's once inlined, so that it
    // stays in a register while the model's arithmetic and the text go on
    // side by side.
    char* out;
    TrajectoryFile& file;
    Progress* progress;

    [[gnu::always_inline]] bool first(const Point& p) {
        out = make_room(file, out);
        if (out == nullptr) return false;  // the failure is reported when the file is closed
        out = write_line_start(out, file.form, p.x);
        return true;
    }
    [[gnu::always_inline]] void rest(const Point& p, std::int64_t points) {
        out = write_line_end(out, file.form, p.y);
        if (progress != nullptr && points % progress_check_every == 0) {
            show_progress(*progress, points,
                          file.result.written + static_cast<std::uint64_t>(out - file.buffer));
        }
    }
    [[gnu::always_inline]] bool operator()(const Point& p, std::int64_t points) {
        if (!first(p)) return false;
        rest(p, points);
        return true;
    }
};

// Writes the points of `source` to `file` until its flight ends (the
// stopping rule of domain/flight.h). Returns false when the run was cut at
// `max_points` (and says so on `errors`). With `progress`, the line on the
// terminal is kept up to date.
template <class Source>
bool run_trajectory(Source source, TrajectoryFile& file, const ErrorSink& errors,
                    std::int64_t max_points = max_points_per_run, Progress* progress = nullptr) {
    LineWriter writer{file.end, file, progress};
    const FlightEnd end = fly(source, writer, max_points);
    if (progress != nullptr) clear_progress(*progress);  // before any message, on a clean line
    if (end.stopped) return true;
    file.end = writer.out;
    if (end.cut) {
        errors.say('"', file.result.name, "\" stops after ", max_points,
                   " points; the flight had not come down yet");
    }
    return !end.cut;
}

// The runs of the method table in its order, each file written beside its
// name in `directory` (empty: the current directory) and all put in place
// together once all are written; each failure, and where a new file was
// kept instead, is said on `errors`. Returns true when all four are in place.
bool put_trajectory_files(const Parameters& p, const std::string& directory, const ErrorSink& errors,
                          std::int64_t max_points, Progress& progress);

// The runs of the method table in its order, one file open at a time,
// then the closing messages. Returns true when all the files were written, closed
// and put in place without error (a run cut at `max_points` counts as
// written); each failure is reported on `errors`.
bool run_sequence(const Parameters& p, std::ostream& out, const ErrorSink& errors,
                  std::int64_t max_points = max_points_per_run);
