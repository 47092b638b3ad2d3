#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/numeric/odeint.hpp>

#include "study/integrators.h"
#include "study/stop_look.h"

// An adaptive row's run: Boost.Odeint's controlled Dormand-Prince 5(4)
// with dense output, asked for the state at each instant the study takes.
template <class Real>
class AdaptiveRun {
public:
    using State = std::array<Real, 4>;
    AdaptiveRun(const Body<Real>& start, const Pull<Real>& pull, Real tolerance, Real first_step)
        : pull_(pull),
          stepper_(boost::numeric::odeint::make_dense_output(
              tolerance, tolerance, boost::numeric::odeint::runge_kutta_dopri5<State, Real, State, Real>())) {
        stepper_.initialize(State{start.x, start.y, start.vx, start.vy}, Real(0), first_step);
    }

    // Every few hundred of its steps the run looks at `stop` (where given):
    // a stiff job takes millions of steps to the next instant, and one
    // nobody waits for any more ends there, its states NaN from then on.
    void stop_when(const std::atomic<bool>* stop) { stop_.watch(stop); }

    // The state at t; NaN past where the solution runs away (a step shrunk
    // to nothing or a state that is no number), or once stopped.
    Body<Real> at(Real t) {
        const auto law = [this](const State& s, State& rate, Real) {
            const Rate<Real> a = acceleration(pull_, s[2], s[3]);
            rate = {s[2], s[3], a.ax, a.ay};
        };
        while (!ended_ && stepper_.current_time() < t) {
            if (stop_.now()) {
                ended_ = true;
                break;
            }
            try {
                stepper_.do_step(law);
            } catch (const boost::numeric::odeint::odeint_error&) {
                // The controller found no step that meets the tolerance:
                // the solution runs away here, as below.
                ended_ = true;
                break;
            }
            const Real now = stepper_.current_time();
            const State& s = stepper_.current_state();
            ended_ = !(now - stepper_.previous_time() > Real(1e-15) * (1 + now)) || !std::isfinite(s[0]) ||
                     !std::isfinite(s[1]) || !std::isfinite(s[2]) || !std::isfinite(s[3]);
        }
        if (ended_) {
            const Real nan = std::numeric_limits<Real>::quiet_NaN();
            return {nan, nan, nan, nan};
        }
        State s{};
        stepper_.calc_state(t, s);
        return {s[0], s[1], s[2], s[3]};
    }

private:
    Pull<Real> pull_;
    boost::numeric::odeint::dense_output_runge_kutta<boost::numeric::odeint::controlled_runge_kutta<
        boost::numeric::odeint::runge_kutta_dopri5<State, Real, State, Real>>>
        stepper_;
    bool ended_ = false;
    StopLook stop_;
};
