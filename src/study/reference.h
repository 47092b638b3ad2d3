#pragma once

#include <array>
#include <atomic>

#include <boost/numeric/odeint.hpp>

#include "models/parameters.h"
#include "study/stop_look.h"

// Reference flights for the two resistance laws, each in long double and
// each from the origin with the launch velocity (cos a * Vo, sin a * Vo):
// what the Verlet integrators approximate. Both answer a state at
// increasing instants, the range (where the height comes back to 0), the
// height of the apex and the flight time (the instant of the landing).

using Reference = long double;

struct ReferencePoint {
    Reference x;
    Reference y;
};

// x'' = -(r/m) x', y'' = -(r/m) y' - g: the closed form. With r = 0 the
// parabola.
class LinearReference {
public:
    explicit LinearReference(const Parameters& p);
    ReferencePoint at(Reference t) const;
    // The x where the height returns to 0, to full precision; NaN when the
    // flight does not come down (a negative resistance can lift it).
    Reference range() const;
    // The highest point's height: 0 when it never rises, NaN when it never
    // stops rising.
    Reference apex_height() const;
    // The instant of the landing: 0 when it never rises, NaN when it does
    // not come down.
    Reference flight_time() const;
    // The closed form takes no steps: nothing to stop.
    void stop_when(const std::atomic<bool>*) {}

private:
    Reference r_over_m_;
    Reference g_;
    Reference Vx_;
    Reference Vy_;
};

// x'' = -(r/m)|v| vx, y'' = -(r/m)|v| vy - g, which has no closed form:
// Boost.Odeint's controlled Runge-Kutta-Dormand-Prince 5 stepper with
// dense output on a long double state, to `tolerance` (absolute and
// relative). The instants asked for must not decrease; the range may be
// asked once, after the last instant. Past the landing the flight is
// followed only so far (a Verlet run ends within a step of it): an
// instant further on is answered with NaN instead of integrating on
// towards it. The apex and the flight time are those of the stepper's
// dense output, asked for after the range.
//
// Where the horizontal velocity is small, the speed |v| turns sharply at
// the apex (a vertical throw's |vy| has a corner there), which a step's
// error estimate does not see: a step that crosses the apex faster than
// the speed turns is taken again in two pieces that meet at the apex, and
// the instants within it are answered from the piece's own integration.
//
// With a negative resistance the speed can run away: the solution has no
// finite value past some instant T, where the stepper's steps shrink
// towards nothing. The reference stops there at once (ends() is T) and
// answers NaN for every instant past it.
class QuadraticReference {
public:
    explicit QuadraticReference(const Parameters& p, Reference tolerance = 1e-14L);
    ReferencePoint at(Reference t);
    // The instant past which the law has no finite solution; NaN where it
    // has one throughout.
    Reference ends() const { return ends_; }
    Reference range();
    Reference apex_height();
    Reference flight_time();
    // Every few hundred of its steps the reference looks at `stop` (where
    // given): once it is set, it has no value past where it stands.
    void stop_when(const std::atomic<bool>* stop) { stop_.watch(stop); }

private:
    using State = std::array<Reference, 4>;  // x, y, vx, vy
    using Dopri5 = boost::numeric::odeint::runge_kutta_dopri5<State, Reference, State, Reference>;
    using Controlled = boost::numeric::odeint::controlled_runge_kutta<Dopri5>;
    using Stepper = boost::numeric::odeint::dense_output_runge_kutta<Controlled>;

    void rate(const State& s, State& rate) const;
    // The law as Odeint's steppers take it.
    auto system() {
        return [this](const State& s, State& r, Reference) { rate(s, r); };
    }
    // The state at `t` integrated from `from` at `start`, to the end at
    // `t` exactly.
    State integrated(State from, Reference start, Reference t);
    // The stepper's last step crossed the apex faster than the speed
    // turns: the apex found on that step's own integration, and the
    // stepper started again there.
    void split_at_apex();

    // One step of the stepper; notes the apex and the landing if the step
    // holds them.
    void step();

    Reference r_over_m_;
    Reference g_;
    Reference tolerance_;
    Stepper stepper_;
    Controlled piece_stepper_;
    // The step split at the apex: its start, and the apex where the
    // stepper started again (NaN before).
    State split_from_{};
    Reference split_start_;
    Reference split_end_;
    bool landed_ = false;
    long steps_after_landing_ = 0;
    Reference landing_x_ = 0;
    Reference landing_t_ = 0;
    bool past_apex_ = false;
    Reference apex_height_ = 0;
    Reference ends_;
    StopLook stop_;
};
