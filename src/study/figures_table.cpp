#include "study/figures_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// A figure as text: %.*g, or empty when it is no number.
std::string figure(double v, int digits) {
    if (std::isnan(v)) return "";
    char text[40];
    (void)std::snprintf(text, sizeof text, "%.*g", digits, v);  // always fits
    return text;
}

}  // namespace

Figures::Figures(bool csv, const std::vector<Variant>& methods, std::ostream& out) : csv_(csv), out_(out) {
    for (const Variant v : methods) method_width_ = std::max(method_width_, std::strlen(method_name(v)));
}

void Figures::write_head() {
    if (csv_) {
        out_ << "step,method,points,max_deviation,range,reference_range,range_error,order,apex_error,"
                "flight_time_error,note\n";
        return;
    }
    write_table_line("step", "method", "points", "max deviation", "range", "reference range", "range error",
                     "order", "apex error", "flight time error", "note");
}

void Figures::write_step(const std::vector<StepFigures>& all) {
    const std::size_t k = all.size() - 1;
    const StepFigures& f = all[k];
    for (std::size_t method = 0; method < f.methods.size(); ++method) {
        const MethodFigures& m = f.methods[method];
        const std::string points = std::to_string(m.points);
        if (csv_) {
            out_ << figure(f.step, 12) << ',' << method_name(m.variant) << ',' << points << ','
                 << figure(m.max_deviation, 12) << ',' << figure(m.range, 12) << ','
                 << figure(m.reference_range, 12) << ',' << figure(m.range_error, 12) << ','
                 << figure(order_at(all, k, method), 12) << ',' << figure(m.apex_error, 12) << ','
                 << figure(m.flight_time_error, 12) << ',' << note_of(m) << '\n';
            continue;
        }
        write_table_line(figure(f.step, 6), method_name(m.variant), points, figure(m.max_deviation, 6),
                         figure(m.range, 8), figure(m.reference_range, 8), figure(m.range_error, 6),
                         figure(order_at(all, k, method), 3), figure(m.apex_error, 6),
                         figure(m.flight_time_error, 6), note_of(m));
    }
    out_ << std::flush;
}

void Figures::write_end(const std::vector<StepFigures>& all) {
    if (csv_ || all.empty()) return;
    out_ << "\norder fitted over the rows without a note (slope of ln max deviation against ln "
            "step):\n";
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        const Fit fit = fit_of(all, method);
        out_ << "  " << method_name(all.front().methods[method].variant) << ": ";
        if (fit.steps.size() < 2) {
            out_ << "- (fewer than two steps without a note)\n";
        } else {
            std::string used;
            for (const double step : fit.steps) used += (used.empty() ? "" : ", ") + figure(step, 6);
            out_ << figure(fit.order, 3) << " (steps " << used << ")\n";
        }
    }
    out_ << std::flush;
}

void Figures::write_table_line(const std::string& step, const std::string& method, const std::string& points,
                               const std::string& deviation, const std::string& range,
                               const std::string& reference, const std::string& range_error,
                               const std::string& order, const std::string& apex_error,
                               const std::string& flight_time_error, const std::string& note) {
    char line[400];
    (void)std::snprintf(line, sizeof line, "%-10s %-*s %9s %14s %12s %16s %14s %6s %14s %17s", step.c_str(),
                        static_cast<int>(method_width_), method.c_str(), points.c_str(), deviation.c_str(),
                        range.c_str(), reference.c_str(), range_error.c_str(), order.c_str(),
                        apex_error.c_str(), flight_time_error.c_str());
    out_ << line;
    if (!note.empty()) out_ << "  " << note;
    out_ << '\n';
}
