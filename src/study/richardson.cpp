/*
 * Judges convergence from three runs whose steps halve each time. The triple search yields row
 * indices, coarse first, the order in which the estimate takes its values; the landing rule's
 * share can be subtracted from each value beforehand. The functions share no state.
 */
#include "study/richardson.h"

#include <cmath>
#include <limits>

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

RichardsonEstimate richardson(double coarse, double medium, double fine, double own_order) {
    RichardsonEstimate e{not_a_number, not_a_number, not_a_number, false};
    const double ratio = (coarse - medium) / (medium - fine);
    // Negated so that a NaN ratio (0/0 when all three agree) also leaves here, with the NaN fields
    // intact.
    if (!(ratio > 0) || !std::isfinite(ratio)) return e;  // no monotone convergence to estimate from
    e.order = std::log2(ratio);
    // With 1.16, 1.04, 1.01 the ratio is 4, the order 2, and this gives 1.01 - 0.03 / 3 = 1.00.
    e.extrapolated = fine + (fine - medium) / (std::exp2(e.order) - 1);
    const double relative = std::fabs((fine - medium) / fine);
    e.asymptotic = std::fabs(e.order - own_order) <= own_order / 10;
    if (e.asymptotic) {
        constexpr double safety = 1.25;  // Roache's factor for three grids in the asymptotic range
        e.gci = safety * relative / (std::exp2(std::fmin(e.order, own_order)) - 1);
    } else {
        constexpr double safety = 3;  // Roache's factor where the observed order cannot be trusted
        e.gci = safety * relative / (std::exp2(own_order) - 1);
    }
    return e;
}

double estimated_value(const MethodFigures& row, const EstimatedQuantity& q) {
    const double value = row.*(q.value);
    // An unknown share (NaN) leaves the value uncorrected instead of turning it into NaN.
    if (q.rule_share == nullptr || !std::isfinite(row.*(q.rule_share))) return value;
    return value - row.*(q.rule_share);
}

std::optional<std::array<std::size_t, 3>> richardson_triple(const std::vector<double>& steps) {
    const auto index_of = [&steps](double step) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            // Relative tolerance, since a halved step need not equal the listed one bit for bit.
            if (std::fabs(steps[k] - step) <= 1e-12 * step) return k;
        }
        return std::nullopt;
    };
    std::optional<std::array<std::size_t, 3>> finest;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const auto half = index_of(steps[k] / 2);
        const auto quarter = index_of(steps[k] / 4);
        // For 0.008, 0.004, 0.002, 0.001 the triple {0, 1, 2} gives way to {1, 2, 3}.
        if (half && quarter && (!finest || steps[k] < steps[(*finest)[0]])) finest = {{k, *half, *quarter}};
    }
    return finest;
}
