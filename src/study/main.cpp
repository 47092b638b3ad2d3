// trajectory-study: how the error of each Verlet integrator falls with the
// time step, each against a reference of its own law.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/gnu_options.h"
#include "common/quoted_text.h"
#include "frontend/console.h"
#include "frontend/number_reader.h"
#include "output/program_start.h"
#include "output/result_file.h"
#include "study/study.h"

namespace {

const char* const help_text =
    "Usage: trajectory-study [OPTION]... [--] ANGLE WEIGHT RESISTANCE SPEED\n"
    "\n"
    "Runs the two Verlet integrators of trajectory (the same arithmetic, in double)\n"
    "at each time step of LIST and holds every point against a reference of its own\n"
    "law at the same instant (Verlet point k stands at t = (k + 1) * step):\n"
    "\n"
    "  verlet-quadratic  resistance proportional to speed times velocity, against a\n"
    "                    Runge-Kutta-Dormand-Prince 5 solution (Boost.Odeint, long\n"
    "                    double, tolerance 1e-14)\n"
    "  verlet-linear     resistance proportional to the velocity, against the exact\n"
    "                    closed form in long double\n"
    "\n"
    "With --variants each law also runs three variants of its integrator, which\n"
    "show what makes it first order:\n"
    "\n"
    "  ...-start         the point before the launch includes the launch\n"
    "                    acceleration: p(-1) = -v0 step + a(v0) step^2 / 2\n"
    "  ...-velocity      the resistance takes the velocity at the current position,\n"
    "                    (3 p(n) - 4 p(n-1) + p(n-2)) / (2 step), instead of the\n"
    "                    central difference one step behind\n"
    "  ...-both          both changes: second order\n"
    "\n"
    "ANGLE is in degrees, converted as trajectory does. For each step and method:\n"
    "\n"
    "  points             points of the run (it ends with its first point below\n"
    "                     height 0, as in trajectory)\n"
    "  max deviation      largest distance between a point and the reference\n"
    "  range              where the path crosses height 0, interpolated between its\n"
    "                     last two points (the launch point before the first)\n"
    "  reference range    where the reference comes down, to full precision\n"
    "  range error        range - reference range\n"
    "  order              ln(d_before / d) / ln(step_before / step) of the max\n"
    "                     deviation d against the step before it in LIST\n"
    "  apex error         the vertex of the parabola through the highest point and\n"
    "                     its neighbours (the launch point before the first) minus\n"
    "                     the reference's apex height\n"
    "  flight time error  the landing time, interpolated as the range is, minus the\n"
    "                     reference's\n"
    "  note               one point (a run of one point), two points, cut at N\n"
    "                     points (the point cap of trajectory), rounding (the run\n"
    "                     carried in long double differs from it by more than a\n"
    "                     tenth of its max deviation: rounding, not the step, sets\n"
    "                     the error); a row with a note has no order\n"
    "\n"
    "Each step's rows are written when the step is done; the table then ends with\n"
    "the order fitted over the rows without a note (least-squares slope of ln d\n"
    "against ln step), naming the steps it used.\n"
    "\n"
    "  --steps LIST  comma-separated steps (default\n"
    "                0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001)\n"
    "  --variants    also the three variants of each integrator\n"
    "  --csv         comma-separated values instead of the table\n"
    "  --plot FILE   also draw the max deviation against the step, log-log, with\n"
    "                guide lines of slope 1 and 2 (gnuplot), as PNG, SVG or PDF by\n"
    "                the name's ending (.png, .svg, .pdf); a device or FIFO such as\n"
    "                /dev/stdout takes PNG\n"
    "  --help, -h    this text\n"
    "  --version     the version\n"
    "\n"
    "Options take their value as --steps LIST or --steps=LIST; -- ends the options.\n";

const char* const program = "trajectory-study";

[[noreturn]] void usage_error(const std::string& message) { misuse(program, message); }

// A number as the dialogue reads one, and nothing after it; `what` names
// it in the message when it is none.
double number(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    const ReadResult r = read_number(in);
    if (r.outcome == ReadOutcome::too_large) usage_error(what + " " + quoted(text) + " is out of range");
    if (r.outcome != ReadOutcome::number || in.peek() != std::char_traits<char>::eof())
        usage_error(what + " " + quoted(text) + " is not a number");
    return r.value;
}

// Whether the digits before any exponent of a number's text are not all
// zeros: a value that is 0 only because it is below the smallest double.
bool has_a_nonzero_digit(const std::string& text) {
    for (const char c : text) {
        if (c == 'e' || c == 'E') return false;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

std::vector<double> steps_from(const std::string& list) {
    std::vector<double> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const double step = number(item, "the step");
        if (step == 0 && has_a_nonzero_digit(item))
            usage_error("the step " + quoted(item) + " is too small for a double: it rounds to 0");
        if (!(step > 0) || !std::isfinite(step)) usage_error("the step " + quoted(item) + " must be above 0");
        steps.push_back(step);
        if (comma == std::string::npos) return steps;
        start = comma + 1;
    }
}

struct Arguments {
    std::vector<double> steps;
    bool csv = false;
    bool variants = false;
    std::string plot;
    Launch launch{};
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    std::string steps = "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001";
    std::vector<double> numbers;
    const char* const names[] = {"ANGLE", "WEIGHT", "RESISTANCE", "SPEED"};
    enum { steps_option, csv_option, plot_option, variants_option };
    const CommandLine cl{program,
                         help_text,
                         {{steps_option, "steps", 0, true},
                          {csv_option, "csv", 0, false},
                          {plot_option, "plot", 0, true},
                          {variants_option, "variants", 0, false}}};
    parse_command_line(
        cl, argc, argv,
        [&](int option, const std::string& value) {
            if (option == steps_option) steps = value;
            if (option == csv_option) a.csv = true;
            if (option == variants_option) a.variants = true;
            if (option == plot_option) {
                if (value.empty()) usage_error("--plot needs a file name");
                a.plot = value;
            }
        },
        [&](const std::string& operand) {
            if (numbers.size() == 4) usage_error("extra operand " + quoted(operand));
            numbers.push_back(number(operand, names[numbers.size()]));
        });
    if (numbers.size() < 4) usage_error(std::string("missing ") + names[numbers.size()]);
    a.steps = steps_from(steps);
    a.launch = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return a;
}

// A figure as text: %.*g, or empty when it is no number.
std::string figure(double v, int digits) {
    if (std::isnan(v)) return "";
    char text[40];
    (void)std::snprintf(text, sizeof text, "%.*g", digits, v);  // always fits
    return text;
}

// The order of method `method` at step `k` against the step before it;
// none where either row has a note, for then the step does not set the
// deviation.
double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method) {
    if (k == 0) return std::nan("");
    const MethodFigures& before = all[k - 1].methods[method];
    const MethodFigures& now = all[k].methods[method];
    if (!note_of(before).empty() || !note_of(now).empty()) return std::nan("");
    return observed_order(all[k - 1].step, before.max_deviation, all[k].step, now.max_deviation);
}

// The figures written as each step is done, as a table or as CSV.
class Figures {
public:
    Figures(bool csv, const std::vector<Variant>& methods) : csv_(csv) {
        for (const Variant v : methods) method_width_ = std::max(method_width_, std::strlen(method_name(v)));
    }

    void write_head() {
        if (csv_) {
            std::cout
                << "step,method,points,max_deviation,range,reference_range,range_error,order,apex_error,"
                   "flight_time_error,note\n";
            return;
        }
        write_table_line("step", "method", "points", "max deviation", "range", "reference range",
                         "range error", "order", "apex error", "flight time error", "note");
    }

    // The rows of the last step in `all`.
    void write_step(const std::vector<StepFigures>& all) {
        const std::size_t k = all.size() - 1;
        const StepFigures& f = all[k];
        for (std::size_t method = 0; method < f.methods.size(); ++method) {
            const MethodFigures& m = f.methods[method];
            const std::string points = std::to_string(m.points);
            if (csv_) {
                std::cout << figure(f.step, 12) << ',' << method_name(m.variant) << ',' << points << ','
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
        std::cout << std::flush;
    }

    // The table's last lines: each method's order over the rows without a
    // note.
    void write_end(const std::vector<StepFigures>& all) {
        if (csv_ || all.empty()) return;
        std::cout << "\norder fitted over the rows without a note (slope of ln max deviation against ln "
                     "step):\n";
        for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
            std::vector<double> steps, deviations;
            std::string used;
            for (const StepFigures& f : all) {
                const MethodFigures& m = f.methods[method];
                if (!note_of(m).empty() || !(m.max_deviation > 0) || !std::isfinite(m.max_deviation))
                    continue;
                steps.push_back(f.step);
                deviations.push_back(m.max_deviation);
                used += (used.empty() ? "" : ", ") + figure(f.step, 6);
            }
            std::cout << "  " << method_name(all.front().methods[method].variant) << ": ";
            if (steps.size() < 2) {
                std::cout << "- (fewer than two steps without a note)\n";
            } else {
                std::cout << figure(fitted_order(steps, deviations), 3) << " (steps " << used << ")\n";
            }
        }
        std::cout << std::flush;
    }

private:
    void write_table_line(const std::string& step, const std::string& method, const std::string& points,
                          const std::string& deviation, const std::string& range,
                          const std::string& reference, const std::string& range_error,
                          const std::string& order, const std::string& apex_error,
                          const std::string& flight_time_error, const std::string& note) {
        char line[400];
        (void)std::snprintf(line, sizeof line, "%-10s %-*s %9s %14s %12s %16s %14s %6s %14s %17s",
                            step.c_str(), static_cast<int>(method_width_), method.c_str(), points.c_str(),
                            deviation.c_str(), range.c_str(), reference.c_str(), range_error.c_str(),
                            order.c_str(), apex_error.c_str(), flight_time_error.c_str());
        std::cout << line;
        if (!note.empty()) std::cout << "  " << note;
        std::cout << '\n';
    }

    bool csv_;
    std::size_t method_width_ = 0;
};

// What the chart draws: the ranges of its points, and how many a log
// scale cannot show.
struct Drawn {
    std::size_t left_out = 0;
    double low = 0, high = 0;  // deviations
    double smallest_step = 0, largest_step = 0;
    double low_at_largest = 0, high_at_largest = 0;  // deviations at the largest step
};

// The chart's data as gnuplot datablocks, one per method: its steps and
// deviations, the points a log scale can show (finite, above 0) only.
// Returns false when no point can be shown.
bool write_datablocks(std::ostream& script, const std::vector<StepFigures>& all, Drawn& drawn) {
    bool any = false;
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        script << "$method" << method << " << EOD\n";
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

// Draws the chart into `chart`, open since before the work began.
// Returns an error message, empty on success.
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
        const Variant v = all.front().methods[method].variant;
        const CurveStyle s = style_of(v);
        script << "$method" << method << " using 1:2 with linespoints lw 2 dt " << s.dash << " pt " << s.point
               << " ps 1.2 lc rgb '" << s.colour << "' title " << gnuplot_string(label_of(v)) << ", ";
    }
    script << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (first order)', "
           << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (second order)'\n";
    return render_with_gnuplot(script.str(), format, chart);
}

// On a terminal, a line on standard error for a step that runs longer
// than a second, redrawn at most four times a second and erased before
// the step's rows.
class StepProgress {
public:
    explicit StepProgress(std::size_t steps) : steps_(steps), on_(::isatty(STDERR_FILENO) == 1) {}

    void begin(std::size_t k, double step) {
        k_ = k;
        step_ = step;
        began_ = last_ = std::chrono::steady_clock::now();
    }

    void show(const char* method, std::int64_t points) {
        if (!on_) return;
        const std::lock_guard<std::mutex> one_at_a_time(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - began_ < std::chrono::seconds(1) ||
            (drawn_ && now - last_ < std::chrono::milliseconds(250)))
            return;
        last_ = now;
        drawn_ = true;
        std::cerr << "\r\x1b[Kstep " << k_ + 1 << " of " << steps_ << " (" << step_ << "): " << method << ", "
                  << points << " points" << std::flush;
    }

    void clear() {
        if (drawn_) std::cerr << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

private:
    std::size_t steps_;
    bool on_;
    std::size_t k_ = 0;
    double step_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point began_{}, last_{};
    std::mutex mutex_;  // the runs report from their threads
};

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const Arguments a = parse(argc, argv);
    // The chart's name is settled before the work: a name that cannot take
    // a chart fails at once, not after minutes of figures.
    ResultFile chart;
    ChartFormat format = ChartFormat::png;
    if (!a.plot.empty()) {
        if (!open_chart(program, chart, a.plot)) return 1;
        const auto named = chart_format_for(chart, a.plot, ChartFormat::png);
        if (!named) {
            discard_result(chart);
            usage_error("cannot tell the chart format from " + quoted(a.plot) +
                        ": name it .png, .svg or .pdf");
        }
        format = *named;
    }
    const std::vector<Variant> methods = studied_methods(a.variants);
    Figures figures(a.csv, methods);
    StepProgress progress(a.steps.size());
    std::vector<StepFigures> all;
    figures.write_head();
    int output_error = 0;  // of the first write the figures failed on
    for (std::size_t k = 0; k < a.steps.size() && output_error == 0; ++k) {
        progress.begin(k, a.steps[k]);
        all.push_back(study_step(
            a.launch, a.steps[k], methods, 1e-14L, max_points_per_run,
            [&progress](const char* method, std::int64_t points) { progress.show(method, points); }));
        progress.clear();
        for (const MethodFigures& m : all.back().methods) {
            if (!m.cut) continue;
            std::cerr << program << ": " << method_name(m.variant) << " at step " << a.steps[k]
                      << " was cut at " << m.points
                      << " points before it came down; its orders are left out\n";
        }
        errno = 0;
        figures.write_step(all);
        if (!std::cout) output_error = errno != 0 ? errno : EIO;
    }
    if (output_error == 0) figures.write_end(all);
    if (!standard_output_ok(program, output_error)) {
        if (!a.plot.empty()) discard_result(chart);
        return 1;
    }
    if (!a.plot.empty() && !put_chart_in_place(program, chart, a.plot, plot(all, a.launch, format, chart)))
        return 1;
    return 0;
}
