#pragma once

#include "models/extended.h"

// The flight's parameter set: typed once in the dialogue, read by every
// model, never changed afterwards. `a` is held in radians.
struct Parameters {
    double a;
    double step;
    double Pi;
    double g;
    double Vo;
    double m;
    double r;
};

// The two constants: gravity, and pi as the program takes it (nine
// significant digits, so that a vertical throw drifts slightly forward).
inline constexpr double gravity = 10;
inline constexpr double program_pi = 3.14159265;

// The typed angle in radians, as the dialogue converts it: multiplied
// first, divided second.
inline double radians_from_degrees(double degrees, double Pi) { return extended(degrees) * Pi / 180; }

// The parameter set the dialogue makes of the five typed numbers, given in
// its order: step, angle in degrees, weight, resistance, speed.
inline Parameters typed_parameters(double step, double angle_degrees, double m, double r, double Vo) {
    Parameters p{};
    p.step = step;
    p.Pi = program_pi;
    p.g = gravity;
    p.a = radians_from_degrees(angle_degrees, p.Pi);
    p.m = m;
    p.r = r;
    p.Vo = Vo;
    return p;
}

// A point of a trajectory: horizontal distance from the launch point and
// height above the launch level.
struct Point {
    double x;
    double y;
};
