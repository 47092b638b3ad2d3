#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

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
    std::optional<double> apex;    // the largest finite height
    std::optional<double> apex_x;  // where the first point at that height stands
};

// Gathers a summary one point at a time.
struct SummaryBuilder {
    bool verlet = false;  // the points start one step after the launch point (0, 0)
    std::size_t points = 0;
    std::optional<double> apex;
    double apex_x = 0;
    Point before{0, 0};
    Point last{0, 0};
};

// (Here, not in the .cpp, for the study adds every point of millions to
// two of them.)
inline void add_to_summary(SummaryBuilder& b, Point p) {
    if (std::isfinite(p.y) && (!b.apex || p.y > *b.apex)) {
        b.apex = p.y;
        b.apex_x = p.x;
    }
    b.before = b.last;  // a Verlet flight's first point follows the launch point (0, 0)
    b.last = p;
    ++b.points;
}
TrajectorySummary summary_of(const SummaryBuilder& b);

// The largest distance between Verlet point k and exact point k + 1 (both
// counted from 0), which stand at the same instant: fed one pair at a time,
// pairs that are no number left out.
void add_pair(std::optional<double>& largest, Point verlet, Point exact);

// The landing time of a flight of `count` points at `step` (its first
// point one step after the launch where `after_launch`), taken between
// its summary's last two points as the range is (the launch point, at
// t = 0, before such a flight's first); none where it has not come down.
std::optional<double> landing_time(const SummaryBuilder& summary, std::int64_t count, bool after_launch,
                                   double step);
