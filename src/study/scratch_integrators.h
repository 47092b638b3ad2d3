#pragma once

// Two rows that a test build (TRAJECTORY_SCRATCH_INTEGRATORS) puts into
// the integrator table, one before every other row and one among them:
// a table whose rows are known by their names takes them with no other
// edit, and every test but the documents' (which name each row) stays
// green. Included by study/integrators.h, after Integrator.

// Ralston's second-order Runge-Kutta: the rate at the start and at two
// thirds of the step, weighted 1/4 and 3/4.
template <class Real>
void ralston_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const Rate<Real> a0 = acceleration(pull, b.vx, b.vy);
    const Real vx1 = b.vx + h * 2 / 3 * a0.ax;
    const Real vy1 = b.vy + h * 2 / 3 * a0.ay;
    const Rate<Real> a1 = acceleration(pull, vx1, vy1);
    b.x += h / 4 * (b.vx + 3 * vx1);
    b.y += h / 4 * (b.vy + 3 * vy1);
    b.vx += h / 4 * (a0.ax + 3 * a1.ax);
    b.vy += h / 4 * (a0.ay + 3 * a1.ay);
}

// The explicit midpoint rule: the rate at half the step moves the whole.
template <class Real>
void midpoint_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const Rate<Real> a0 = acceleration(pull, b.vx, b.vy);
    const Real vx1 = b.vx + h / 2 * a0.ax;
    const Real vy1 = b.vy + h / 2 * a0.ay;
    const Rate<Real> a1 = acceleration(pull, vx1, vy1);
    b.x += h * vx1;
    b.y += h * vy1;
    b.vx += h * a1.ax;
    b.vy += h * a1.ay;
}

// Both have |1 + z + z^2/2| <= 1 on the real axis down to -2.
inline constexpr Integrator scratch_first_row{"ralston",
                                              "Ralston's Runge-Kutta 2",
                                              2,
                                              2,
                                              Stepping::fixed,
                                              ralston_step<double>,
                                              ralston_step<long double>,
                                              {"#5d4037", "9 3 3 3", 11}};
inline constexpr Integrator scratch_middle_row{"midpoint",
                                               "explicit midpoint",
                                               2,
                                               2,
                                               Stepping::fixed,
                                               midpoint_step<double>,
                                               midpoint_step<long double>,
                                               {"#37474f", "1 3", 12}};
