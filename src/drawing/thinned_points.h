#pragma once

#include <cstddef>
#include <vector>

#include "models/parameters.h"

// A flight thinned for drawing in one pass, in bounded memory, whatever
// its length: every `stride`-th point is kept, and whenever `limit` points
// are held, every other one is dropped and the stride doubles. The last
// point (the landing) is always kept.
struct ThinnedPoints {
    std::size_t limit = 20000;
    std::size_t stride = 1;
    std::size_t seen = 0;
    std::vector<Point> kept;
    Point last{};
};

void offer_point(ThinnedPoints& t, Point p);

// The points kept, the last one of all among them.
std::vector<Point> kept_points(ThinnedPoints& t);
