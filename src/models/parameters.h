#pragma once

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

// A point of a trajectory: horizontal distance from the launch point and
// height above the launch level.
struct Point {
    double x;
    double y;
};
