#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "models/parameters.h"

// What the comparison report says about one trajectory file.
struct TrajectorySummary {
    std::size_t points = 0;
    // Time of the last point in steps: the closed-form files start at t = 0,
    // the Verlet files one step after launch.
    std::size_t flight_steps = 0;
    // Where the path crosses height 0, interpolated between the last two
    // points; absent when the file does not end below the ground.
    std::optional<double> range;
    std::optional<double> apex;  // the largest finite height
};

// Reads a trajectory file: every line two numbers separated by blanks
// ("nan", "inf" and "-inf" included). On failure returns false and sets
// `error` to a message naming the file and, where it applies, the line.
bool read_trajectory(const std::string& path, const std::string& name, std::vector<Point>& points,
                     std::string& error);

// `verlet`: the points start one step after the launch point (0, 0).
TrajectorySummary summarize(const std::vector<Point>& points, bool verlet);

// The largest distance between Verlet point k and exact point k + 1 (both
// counted from 0), which stand at the same instant; absent when no pair of
// finite points exists.
std::optional<double> largest_deviation(const std::vector<Point>& verlet, const std::vector<Point>& exact);
