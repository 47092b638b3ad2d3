#pragma once

#include <cmath>

#include "models/extended.h"
#include "models/parameters.h"
#include "study/variants.h"

// What rounding to double does to a position-Verlet run (study/variants.h),
// carried beside the run instead of by a second run in long double.
//
// Each step computes its values with a 64-bit significand and stores them
// as doubles; the difference of the two is known exactly at the store.
// The same run without those roundings (each value kept as computed)
// differs from the double run by `e`, which a step carries forward by the
// step's own formulas applied to the differences: for the position
//
//   e_x(n+1) = rounding + 2 e_x(n) - e_x(n-1) - (r/m) step^2 e_FVx,
//   e_FVx    = F e_Vx + Vx e_F + e_F e_Vx       (exactly F'Vx' - F Vx),
//
// and so on for the velocity estimate and the speed. Only the speed's is
// not exact in the differences, and it is taken exactly too, through
// sqrt(S') - sqrt(S) = (S' - S) / (sqrt(S') + sqrt(S)). The differences
// are small beside the values, so they need no more than double; they are
// carried as step differences, like the summed form, so that their own
// rounding does not add up. The result is the run a long-double twin
// would be, to within the twin's own rounding, at about two fifths of its
// cost: a few multiplications and additions in double, where a twin
// repeats the step's whole chain of x87 operations.
//
// It rests on the formulas' 64-bit significand (models/extended.h), the
// same on every processor: the difference at a store is then the store's
// rounding, exactly.
struct VerletRounding {
    double x, y;    // the current position's
    double dx, dy;  // its change over the last step (summed: the step difference's)
    double Vx, Vy;  // the velocity estimate's
    double F;       // the speed's (quadratic law)
    double step_squared_r_over_m;
    double half_over_step;  // 1 / (2 step)
};

// The differences at the launch: those of the run's start in long double.
inline VerletRounding rounding_at_start(const Parameters& p, const VariantVerlet<double>& run) {
    const VariantVerlet<long double> wide = start_variant<long double>(p, run.variant);
    VerletRounding e{};
    e.x = static_cast<double>(wide.x2 - run.x2);
    e.y = static_cast<double>(wide.y2 - run.y2);
    // (The summed form's step difference is p(0) - p(-1) too.)
    e.dx = static_cast<double>(wide.x2 - wide.x1 - (static_cast<long double>(run.x2) - run.x1));
    e.dy = static_cast<double>(wide.y2 - wide.y1 - (static_cast<long double>(run.y2) - run.y1));
    e.Vx = static_cast<double>(wide.Vx - run.Vx);
    e.Vy = static_cast<double>(wide.Vy - run.Vy);
    e.F = static_cast<double>(wide.F - run.F);
    e.step_squared_r_over_m = static_cast<double>(run.r_over_m * run.step * run.step);
    e.half_over_step = 1 / (2 * run.step);
    return e;
}

// The speed's difference, sqrt(S') - sqrt(S), for S' = (Vx + eVx)^2 +
// (Vy + eVy)^2 and the stored speed `F`, whose square lost
// `lost_of_square` when stored: (S' - S) / (sqrt(S') + sqrt(S)).
inline double speed_difference(double F, double lost_of_square, double Vx, double Vy, double eVx,
                               double eVy) {
    const double squares = lost_of_square + (2 * Vx + eVx) * eVx + (2 * Vy + eVy) * eVy;
    const double root = F * F + squares;
    return squares == 0 ? 0 : squares / (F + std::sqrt(root > 0 ? root : 0));
}

// Steps the run and carries its rounding along.
inline PointIn<double> next_point(VariantVerlet<double>& s, VerletRounding& e) {
    // What this step's acceleration is formed from, and its difference.
    const double F = s.F, Vx = s.Vx, Vy = s.Vy;
    const double eFVx = F * e.Vx + (Vx + e.Vx) * e.F;
    const double eFVy = F * e.Vy + (Vy + e.Vy) * e.F;
    StoreRoundings lost;
    const PointIn<double> point = next_point(s, lost);
    const double dx = e.dx;
    const double dy = e.dy;
    if (s.variant.summed) {
        // d' = d - a step^2, p' = p + d', v' = (3 d' - d) / (2 step)
        e.dx = lost.dx + dx - e.step_squared_r_over_m * eFVx;
        e.dy = lost.dy + dy - e.step_squared_r_over_m * eFVy;
        e.x = lost.x + e.x + e.dx;
        e.y = lost.y + e.y + e.dy;
        e.Vx = lost.Vx + (3 * e.dx - dx) * e.half_over_step;
        e.Vy = lost.Vy + (3 * e.dy - dy) * e.half_over_step;
    } else {
        // p' = 2 p - p(-1) - a step^2, carried as p' - p = (p - p(-1)) - a step^2
        e.dx = lost.x + dx - e.step_squared_r_over_m * eFVx;
        e.dy = lost.y + dy - e.step_squared_r_over_m * eFVy;
        e.x += e.dx;
        e.y += e.dy;
        // v' = (3 p' - 4 p + p(-1)) / (2 step) or (p' - p(-1)) / (2 step)
        const double across_x = s.variant.velocity ? 3 * e.dx - dx : e.dx + dx;
        const double across_y = s.variant.velocity ? 3 * e.dy - dy : e.dy + dy;
        e.Vx = lost.Vx + across_x * e.half_over_step;
        e.Vy = lost.Vy + across_y * e.half_over_step;
    }
    if (s.variant.law == Law::quadratic)
        e.F = speed_difference(s.F, lost.speed_squared, s.Vx, s.Vy, e.Vx, e.Vy);
    return point;
}

// The run's current point without its roundings, to the nearest double.
inline PointIn<double> unrounded_point(const VariantVerlet<double>& s, const VerletRounding& e) {
    return {static_cast<double>(extended(s.x2) + e.x), static_cast<double>(extended(s.y2) + e.y)};
}
