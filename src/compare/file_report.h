#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "reading/trajectory_directory.h"
#include "reading/trajectory_summary.h"

// What one trajectory file says, for trajectory-compare's report: its
// summary, and for an integrator with an exact method of its law, its
// largest distance from that exact file at the same instants. An
// integrator's line n stands one step after launch, where the exact
// file's line n + 1 stands (its first line is the launch point).
struct FileReport {
    std::string error;    // empty when the file was read whole
    bool absent = false;  // the file is not there at all
    TrajectorySummary summary;
    std::optional<double> deviation;
    long long pairs = 0;  // of points the deviation was taken over
};

// A figure as the report writes it: `digits` significant digits, "-" for
// none.
std::string report_number(const std::optional<double>& v, int digits = 6);

// Reads method `k`'s file in `dir` (with a slash or without); messages name
// the file as the user would.
FileReport report_on(std::size_t k, const TrajectoryDirectory& dir);
