#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "models/parameters.h"
#include "reading/trajectory_directory.h"

// One file's points for drawing, and its marks; `error` says why it is
// left out, `note` what of it is left out.
struct Flight {
    std::vector<Point> points;
    std::optional<Point> apex;      // its highest point
    std::optional<double> landing;  // where it crosses the ground, as trajectory-compare has it
    std::string error;
    std::string note;
    bool absent = false;  // the file is not there at all
};

// Reads method `k`'s file in `dir` as trajectory-compare reads it, thinned
// for drawing (its landing kept), its points beyond any chart's range left
// out and said to be.
Flight read_flight(const TrajectoryDirectory& dir, std::size_t k);
