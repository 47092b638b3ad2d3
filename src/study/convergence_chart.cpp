#include "study/convergence_chart.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "study/command_line.h"

namespace {

// What the chart draws: the ranges of its points, and how many a log
// scale cannot show.
struct Drawn {
    std::size_t left_out = 0;
    double low = 0, high = 0;  // deviations
    double smallest_step = 0, largest_step = 0;
    double low_at_largest = 0, high_at_largest = 0;  // deviations at the largest step
    std::vector<bool> shown;                         // of each method: whether it has a point to show
};

// The chart's data as gnuplot datablocks, one per method: its steps and
// deviations, the points a log scale can show (finite, above 0) only.
// Returns false when no point can be shown.
bool write_datablocks(std::ostream& script, const std::vector<StepFigures>& all, Drawn& drawn) {
    bool any = false;
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        script << "$method" << method << " << EOD\n";
        drawn.shown.push_back(false);
        for (const StepFigures& f : all) {
            const double d = f.methods[method].max_deviation;
            if (!(d > 0 && std::isfinite(d))) {
                ++drawn.left_out;
                continue;
            }
            script << f.step << ' ' << d << '\n';
            drawn.low = any ? std::fmin(drawn.low, d) : d;
            drawn.high = any ? std::fmax(drawn.high, d) : d;
            drawn.smallest_step = any ? std::fmin(drawn.smallest_step, f.step) : f.step;
            drawn.largest_step = any ? std::fmax(drawn.largest_step, f.step) : f.step;
            any = true;
            drawn.shown.back() = true;
        }
        script << "EOD\n";
    }
    bool first = true;
    for (const StepFigures& f : all) {
        if (f.step != drawn.largest_step) continue;
        for (const MethodFigures& m : f.methods) {
            const double d = m.max_deviation;
            if (!(d > 0 && std::isfinite(d))) continue;
            drawn.low_at_largest = first ? d : std::fmin(drawn.low_at_largest, d);
            drawn.high_at_largest = first ? d : std::fmax(drawn.high_at_largest, d);
            first = false;
        }
    }
    return any;
}

// Each method its own colour, dash and point type, each law its own
// family of colours.
struct CurveStyle {
    const char* colour;
    int dash;
    int point;
};

CurveStyle style_of(Variant v) {
    const int kind = (v.start ? 1 : 0) + (v.velocity ? 2 : 0);
    static const CurveStyle quadratic[4] = {
        {"#1f4e9e", 1, 7}, {"#4c9be8", 2, 9}, {"#13a89e", 4, 11}, {"#7b3fb5", 5, 13}};
    static const CurveStyle linear[4] = {
        {"#c0392b", 1, 5}, {"#e8883a", 2, 8}, {"#b8860b", 4, 10}, {"#8b1e4f", 5, 12}};
    return (v.law == Law::quadratic ? quadratic : linear)[kind];
}

std::string label_of(Variant v) {
    std::string label =
        v.law == Law::quadratic ? "Verlet, quadratic resistance" : "Verlet, linear resistance";
    if (v.start && v.velocity) return label + ", both";
    if (v.start) return label + ", start";
    if (v.velocity) return label + ", velocity";
    return label;
}

}  // namespace

std::string plot(const std::vector<StepFigures>& all, const Launch& launch, ChartFormat format,
                 ResultFile& chart) {
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, 1100, 700);
    Drawn drawn;
    if (!write_datablocks(script, all, drawn)) return "no deviation to draw: none is a finite number above 0";
    if (drawn.left_out > 0) {
        std::cerr << program << ": the chart leaves out " << drawn.left_out
                  << (drawn.left_out == 1 ? " deviation that is" : " deviations that are")
                  << " not a finite number above 0\n";
    }
    // The guides start at the largest step, slope 1 above the highest
    // deviation there and slope 2 below the lowest, and the vertical range
    // is the data's: a guide leaves the chart where it leaves the data
    // instead of stretching the axis.
    const double slope1 = 2 * drawn.high_at_largest / drawn.largest_step;
    const double slope2 = drawn.low_at_largest / 2 / (drawn.largest_step * drawn.largest_step);
    char parameters[200];
    (void)std::snprintf(parameters, sizeof parameters, "angle %g degrees, weight %g, resistance %g, speed %g",
                        launch.angle_degrees, launch.m, launch.r, launch.Vo);
    // The parameters are figures of %g alone, so the double-quoted form,
    // which reads the line break, is safe here.
    script << "set title \"Error of the Verlet integrators, each against its own law\\n"
           << parameters
           << "\" noenhanced\n"
              "set logscale xy\n"
           << "set xrange [" << drawn.smallest_step / 1.5 << ':' << drawn.largest_step * 1.5 << "]\n"
           << "set yrange [" << drawn.low / 3 << ':' << drawn.high * 3 << "]\n"
           << "set format x '%g'\n"
              "set format y '%.0e'\n"
              "set xlabel 'time step'\n"
              "set ylabel 'largest distance from the reference'\n"
              "set grid\n"
              "set key outside right top box noenhanced\n"
              "plot ";
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        if (!drawn.shown[method]) continue;  // an empty curve would only make gnuplot warn
        const Variant v = all.front().methods[method].variant;
        const CurveStyle s = style_of(v);
        script << "$method" << method << " using 1:2 with linespoints lw 2 dt " << s.dash << " pt " << s.point
               << " ps 1.2 lc rgb '" << s.colour << "' title " << gnuplot_string(label_of(v)) << ", ";
    }
    script << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (first order)', "
           << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (second order)'\n";
    return render_with_gnuplot(
        script.str(), format, chart,
        std::string("Error of the Verlet integrators, each against its own law: ") + parameters);
}
