#pragma once

#include <cstddef>
#include <vector>

#include "models/parameters.h"

// A point source that plays back a list of heights (x counts the points)
// and then stays at height 1: a flight's end made to order.
struct ScriptedFlight {
    std::vector<double> heights;
    std::size_t n = 0;
};

inline Point next_point(ScriptedFlight& s) {
    const double y = s.n < s.heights.size() ? s.heights[s.n] : 1.0;
    ++s.n;
    return {static_cast<double>(s.n), y};
}
