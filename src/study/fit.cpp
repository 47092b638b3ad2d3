#include "study/fit.h"

#include <cmath>
#include <limits>

#include "study/notes.h"

double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method) {
    if (k == 0) return std::nan("");
    const MethodFigures& before = all[k - 1].methods[method];
    const MethodFigures& now = all[k].methods[method];
    if (deviation_noted(before) || deviation_noted(now)) return std::nan("");
    return observed_order(all[k - 1].step, before.max_deviation, all[k].step, now.max_deviation);
}

Fit fit_of(const std::vector<StepFigures>& all, std::size_t method) {
    Fit fit{std::nan(""), {}};
    const auto usable = [&](std::size_t k) {
        const MethodFigures& m = all[k].methods[method];
        return !deviation_noted(m) && m.max_deviation > 0 && std::isfinite(m.max_deviation);
    };
    std::vector<std::size_t> rows;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (usable(k)) rows.push_back(k);
    }
    // The finest window of consecutive steps of the list, all usable,
    // whose local orders lie within the agreement, as long as it goes
    // towards the coarser steps: the asymptotic range is at the fine end,
    // and a coarse window, however long, may lie before it. Two usable
    // steps alone are one local order: taken.
    std::size_t best_first = 0, best_length = 0;
    if (rows.size() == 2) {
        best_first = 0;
        best_length = 2;
    } else {
        for (std::size_t first = 0; first < rows.size(); ++first) {
            double low = INFINITY, high = -INFINITY;
            for (std::size_t last = first + 1; last < rows.size() && rows[last] == rows[last - 1] + 1;
                 ++last) {
                const double order = order_at(all, rows[last], method);
                low = std::fmin(low, order);
                high = std::fmax(high, order);
                if (!(high - low <= local_orders_agree_within)) break;
                const std::size_t length = last - first + 1;
                // A window that ends finer wins; of two that end alike, the longer.
                const bool finer = best_length == 0 || last > best_first + best_length - 1 ||
                                   (last == best_first + best_length - 1 && length > best_length);
                if (length >= 3 && finer) {
                    best_first = first;
                    best_length = length;
                }
            }
        }
        fit.disagree = rows.size() >= 3 && best_length == 0;
    }
    std::vector<double> deviations;
    for (std::size_t k = best_first; k < best_first + best_length; ++k) {
        fit.steps.push_back(all[rows[k]].step);
        deviations.push_back(all[rows[k]].methods[method].max_deviation);
    }
    if (fit.steps.size() >= 2) fit.order = fitted_order(fit.steps, deviations);
    return fit;
}

double observed_order(double step_before, double d_before, double step, double d) {
    return std::log(d_before / d) / std::log(step_before / step);
}

double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < steps.size() && k < deviations.size(); ++k) {
        if (!(deviations[k] > 0) || !std::isfinite(deviations[k])) continue;
        const double x = std::log(steps[k]);
        const double y = std::log(deviations[k]);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}
