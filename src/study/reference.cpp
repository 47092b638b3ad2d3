#include "study/reference.h"

#include <cmath>
#include <limits>

namespace {

constexpr Reference not_a_number = std::numeric_limits<Reference>::quiet_NaN();

// The root of a height that is at least 0 at `low` and below 0 at `high`,
// halved until the two meet in the last bit.
template <class Height>
Reference landing_time(Height height, Reference low, Reference high) {
    for (int k = 0; k < 200; ++k) {
        const Reference middle = low + (high - low) / 2;
        if (middle <= low || middle >= high) break;
        (height(middle) >= 0 ? low : high) = middle;
    }
    return low;
}

}  // namespace

LinearReference::LinearReference(const Parameters& p)
    : r_over_m_(static_cast<Reference>(p.r) / p.m),
      g_(p.g),
      Vx_(std::cos(static_cast<Reference>(p.a)) * p.Vo),
      Vy_(std::sin(static_cast<Reference>(p.a)) * p.Vo) {}

namespace {

// With z = (r/m) t the closed form is x = Vx t E1(z), y = Vy t E1(z) -
// g t^2 E2(z), where E1(z) = (1 - e^-z) / z and E2(z) = (z - 1 + e^-z) /
// z^2: the same curve as the textbook (m/r)-form, but without its two large
// terms that cancel when r/m is small. Both are 1 and 1/2 at z = 0, the
// parabola. E2 cancels in its own way for small z, so there it is summed
// as its series: sum of (-z)^n / (n + 2)!.
Reference first_factor(Reference z) { return z == 0 ? 1 : -std::expm1(-z) / z; }

Reference second_factor(Reference z) {
    if (std::fabs(z) < 1) {
        Reference term = 0.5L;  // (-z)^0 / 2!
        Reference sum = 0;
        // The terms shrink (|z| < 1): once one leaves the sum as it is, so
        // would every later one, each added on its own.
        for (int n = 0; n < 40 && sum + term != sum; ++n) {
            sum += term;
            term *= -z / (n + 3);
        }
        return sum;
    }
    return (z + std::expm1(-z)) / (z * z);
}

}  // namespace

ReferencePoint LinearReference::at(Reference t) const {
    const Reference z = r_over_m_ * t;
    const Reference e1 = first_factor(z);
    return {Vx_ * t * e1, Vy_ * t * e1 - g_ * t * t * second_factor(z)};
}

Reference LinearReference::flight_time() const {
    if (!(Vy_ > 0)) return 0;  // it never rises above the launch level
    // Out from a fraction of the flight time without resistance until the
    // body is below the ground, then halve.
    Reference high = Vy_ / g_ / 64;
    for (int k = 0; k < 400 && !(at(high).y < 0); ++k) high *= 2;
    if (!(at(high).y < 0)) return not_a_number;
    return landing_time([this](Reference s) { return at(s).y; }, 0, high);
}

Reference LinearReference::range() const {
    const Reference t = flight_time();
    return std::isnan(t) ? t : at(t).x;
}

Reference LinearReference::apex_height() const {
    if (!(Vy_ > 0)) return 0;
    // The vertical velocity (Vy + g/k) e^-kt - g/k, k = r/m, is 0 at
    // ln(1 + k Vy / g) / k, which log1p keeps exact for small k, and which
    // is Vy / g at k = 0. A negative k at or below -g / Vy never stops it.
    const Reference u = r_over_m_ * Vy_ / g_;
    if (!(u > -1)) return not_a_number;
    const Reference t = r_over_m_ == 0 ? Vy_ / g_ : std::log1p(u) / r_over_m_;
    return at(t).y;
}

QuadraticReference::QuadraticReference(const Parameters& p, Reference tolerance)
    : r_over_m_(static_cast<Reference>(p.r) / p.m),
      g_(p.g),
      tolerance_(tolerance),
      stepper_(boost::numeric::odeint::make_dense_output(tolerance, tolerance, Dopri5())),
      piece_stepper_(boost::numeric::odeint::make_controlled(tolerance, tolerance, Dopri5())) {
    const Reference Vx = std::cos(static_cast<Reference>(p.a)) * p.Vo;
    const Reference Vy = std::sin(static_cast<Reference>(p.a)) * p.Vo;
    if (!(Vy > 0)) landed_ = past_apex_ = true;  // at the launch point
    ends_ = split_start_ = split_end_ = not_a_number;
    stepper_.initialize(State{0, 0, Vx, Vy}, 0, 1e-4L);
}

void QuadraticReference::rate(const State& s, State& rate) const {
    const Reference speed = std::sqrt(s[2] * s[2] + s[3] * s[3]);
    rate = {s[2], s[3], -r_over_m_ * speed * s[2], -r_over_m_ * speed * s[3] - g_};
}

QuadraticReference::State QuadraticReference::integrated(State from, Reference start, Reference t) {
    if (!(t > start)) return from;
    boost::numeric::odeint::integrate_adaptive(piece_stepper_, system(), from, start, t, (t - start) / 8);
    return from;
}

void QuadraticReference::split_at_apex() {
    const Reference start = stepper_.previous_time();
    const Reference end = stepper_.current_time();
    const State from = stepper_.previous_state();
    // A first guess from the step's interpolation, then Newton's steps on
    // the vertical velocity along the pieces' own integration.
    State s{};
    Reference apex = landing_time(
        [this, &s](Reference t) {
            stepper_.calc_state(t, s);
            return s[3];
        },
        start, end);
    State at_apex = integrated(from, start, apex);
    for (int k = 0; k < 8; ++k) {
        State change{};
        rate(at_apex, change);
        if (!(change[3] < 0)) break;
        const Reference next = std::fmin(std::fmax(apex - at_apex[3] / change[3], start), end);
        if (next == apex) break;
        apex = next;
        at_apex = integrated(from, start, apex);
    }
    apex_height_ = at_apex[1];
    past_apex_ = true;
    split_from_ = from;
    split_start_ = start;
    split_end_ = apex;
    stepper_.initialize(at_apex, apex, (end - start) / 8);
    stepper_.do_step(system());
}

void QuadraticReference::step() {
    // A step shrunk to a few units of the time's last digits, or a state
    // that is no number, is the solution running away: it has no value
    // past here.
    const auto ran_away = [this] {
        const Reference t_now = stepper_.current_time();
        const State& now = stepper_.current_state();
        if (t_now - stepper_.previous_time() > 1e-15L * (1 + t_now) && std::isfinite(now[2]) &&
            std::isfinite(now[3]))
            return false;
        ends_ = stepper_.previous_time();
        return true;
    };
    if (stop_.now()) {
        ends_ = stepper_.current_time();  // stopped: no value past here
        return;
    }
    stepper_.do_step(system());
    if (ran_away()) return;
    // The speed turns at the apex within about |vx| / g. Near the apex the
    // speed is about g h over a step h, so the resistance changes the
    // velocity by about (r/m) g h^2 of itself there: where that is within
    // the tolerance, the corner cannot matter (without resistance there is
    // none).
    const State& now = stepper_.current_state();
    const Reference h = stepper_.current_time() - stepper_.previous_time();
    if (!past_apex_ && !(now[3] > 0) && h * g_ > std::fabs(now[2]) &&
        std::fabs(r_over_m_) * g_ * h * h > tolerance_) {
        split_at_apex();
        if (ran_away()) return;
    }
    State s{};
    if (!past_apex_ && !(stepper_.current_state()[3] > 0)) {
        // The vertical velocity came down through 0 within this step.
        const auto rising = [this, &s](Reference t) {
            stepper_.calc_state(t, s);
            return s[3];
        };
        stepper_.calc_state(landing_time(rising, stepper_.previous_time(), stepper_.current_time()), s);
        apex_height_ = s[1];
        past_apex_ = true;
    }
    if (landed_ || !(stepper_.current_state()[1] < 0)) return;
    // The height came down through 0 within this step: find where on the
    // step's own interpolation.
    const auto height = [this, &s](Reference t) {
        stepper_.calc_state(t, s);
        return s[1];
    };
    const Reference t = landing_time(height, stepper_.previous_time(), stepper_.current_time());
    stepper_.calc_state(t, s);
    landing_x_ = s[0];
    landing_t_ = t;
    landed_ = true;
}

ReferencePoint QuadraticReference::at(Reference t) {
    // Far more stepper steps than a Verlet step past the landing takes, and
    // a few milliseconds' work: a step longer than the flight ends here.
    constexpr long steps_followed_after_landing = 100'000;
    while (stepper_.current_time() < t) {
        if (!std::isnan(ends_) || (landed_ && ++steps_after_landing_ > steps_followed_after_landing))
            return {not_a_number, not_a_number};
        step();
    }
    if (t < stepper_.previous_time() && t >= split_start_ && t < split_end_) {
        const State s = integrated(split_from_, split_start_, t);
        return {s[0], s[1]};
    }
    State s{};
    stepper_.calc_state(t, s);
    return {s[0], s[1]};
}

Reference QuadraticReference::range() {
    // A flight that a negative resistance keeps aloft is given up on.
    for (long k = 0; !landed_ && std::isnan(ends_) && k < 10'000'000; ++k) step();
    return landed_ ? landing_x_ : not_a_number;
}

Reference QuadraticReference::flight_time() {
    (void)range();
    return landed_ ? landing_t_ : not_a_number;
}

Reference QuadraticReference::apex_height() {
    // The apex comes before the landing; a flight that never lands may
    // still have one.
    for (long k = 0; !past_apex_ && std::isnan(ends_) && k < 10'000'000; ++k) step();
    return past_apex_ ? apex_height_ : not_a_number;
}
