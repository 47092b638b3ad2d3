// trajectory-study: how the error of each Verlet integrator falls with the
// time step, each against a reference of its own law.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/gnu_options.h"
#include "frontend/console.h"
#include "frontend/number_reader.h"
#include "frontend/quoted_text.h"
#include "output/result_file.h"
#include "study/study.h"

namespace {

const char* const help_text =
    "Usage: trajectory-study [OPTION]... [--] ANGLE WEIGHT RESISTANCE SPEED\n"
    "\n"
    "Runs the two Verlet integrators of trajectory (the same model code, in double)\n"
    "at each time step of LIST and holds every point against a reference of its own\n"
    "law at the same instant (Verlet point k stands at t = (k + 1) * step):\n"
    "\n"
    "  verlet-quadratic  resistance proportional to speed times velocity, against a\n"
    "                    Runge-Kutta-Dormand-Prince 5 solution (Boost.Odeint, long\n"
    "                    double, tolerance 1e-14)\n"
    "  verlet-linear     resistance proportional to the velocity, against the exact\n"
    "                    closed form in long double\n"
    "\n"
    "ANGLE is in degrees, converted as trajectory does. For each step and method:\n"
    "\n"
    "  points           points of the Verlet run (it ends with its first point\n"
    "                   below height 0, as in trajectory)\n"
    "  max deviation    largest distance between a Verlet point and the reference\n"
    "  range            where the Verlet path crosses height 0, interpolated between\n"
    "                   its last two points (the launch point before the first)\n"
    "  reference range  where the reference comes down, to full precision\n"
    "  range error      range - reference range\n"
    "  order            ln(d_before / d) / ln(step_before / step) of the max\n"
    "                   deviation d against the step before it in LIST\n"
    "\n"
    "then the order fitted over the whole list (least-squares slope of ln d\n"
    "against ln step).\n"
    "\n"
    "  --steps LIST  comma-separated steps (default\n"
    "                0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001)\n"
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

std::vector<double> steps_from(const std::string& list) {
    std::vector<double> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const double step = number(item, "the step");
        if (!(step > 0) || !std::isfinite(step)) usage_error("the step " + quoted(item) + " must be above 0");
        steps.push_back(step);
        if (comma == std::string::npos) return steps;
        start = comma + 1;
    }
}

struct Arguments {
    std::vector<double> steps;
    bool csv = false;
    std::string plot;
    Launch launch{};
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    std::string steps = "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001";
    std::vector<double> numbers;
    const char* const names[] = {"ANGLE", "WEIGHT", "RESISTANCE", "SPEED"};
    enum { steps_option, csv_option, plot_option };
    const CommandLine cl{program, help_text, {{"steps", 0, true}, {"csv", 0, false}, {"plot", 0, true}}};
    parse_command_line(
        cl, argc, argv,
        [&](std::size_t option, const std::string& value) {
            if (option == steps_option) steps = value;
            if (option == csv_option) a.csv = true;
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

const char* const method_names[2] = {"verlet-quadratic", "verlet-linear"};

const MethodFigures& of(const StepFigures& f, int method) { return method == 0 ? f.quadratic : f.linear; }

// A run cut at the point cap has no figures to compare: its orders are
// left out.
double order_at(const std::vector<StepFigures>& all, std::size_t k, int method) {
    if (k == 0 || of(all[k - 1], method).cut || of(all[k], method).cut) return std::nan("");
    return observed_order(all[k - 1].step, of(all[k - 1], method).max_deviation, all[k].step,
                          of(all[k], method).max_deviation);
}

void write_csv(const std::vector<StepFigures>& all) {
    std::cout << "step,method,points,max_deviation,range,reference_range,range_error,order\n";
    for (std::size_t k = 0; k < all.size(); ++k) {
        for (int method = 0; method < 2; ++method) {
            const MethodFigures& m = of(all[k], method);
            std::cout << figure(all[k].step, 12) << ',' << method_names[method] << ',' << m.points << ','
                      << figure(m.max_deviation, 12) << ',' << figure(m.range, 12) << ','
                      << figure(m.reference_range, 12) << ',' << figure(m.range_error, 12) << ','
                      << figure(order_at(all, k, method), 12) << '\n';
        }
    }
}

void write_table(const std::vector<StepFigures>& all) {
    char line[200];
    (void)std::snprintf(line, sizeof line, "%-10s %-17s %9s %14s %12s %16s %14s %6s\n", "step", "method",
                        "points", "max deviation", "range", "reference range", "range error", "order");
    std::cout << line;
    for (std::size_t k = 0; k < all.size(); ++k) {
        for (int method = 0; method < 2; ++method) {
            const MethodFigures& m = of(all[k], method);
            (void)std::snprintf(line, sizeof line, "%-10s %-17s %9lld %14s %12s %16s %14s %6s\n",
                                figure(all[k].step, 6).c_str(), method_names[method],
                                static_cast<long long>(m.points), figure(m.max_deviation, 6).c_str(),
                                figure(m.range, 8).c_str(), figure(m.reference_range, 8).c_str(),
                                figure(m.range_error, 6).c_str(),
                                figure(order_at(all, k, method), 3).c_str());
            std::cout << line;
        }
    }
    std::cout << "\norder fitted over the list (slope of ln max deviation against ln step):\n";
    for (int method = 0; method < 2; ++method) {
        std::vector<double> steps, deviations;
        for (const StepFigures& f : all) {
            if (of(f, method).cut) continue;
            steps.push_back(f.step);
            deviations.push_back(of(f, method).max_deviation);
        }
        const std::string order = figure(fitted_order(steps, deviations), 3);
        std::cout << "  " << method_names[method] << ": " << (order.empty() ? "-" : order) << '\n';
    }
}

// The chart's data as gnuplot datablocks, one per method: its steps and
// deviations, the points a log scale can show (finite, above 0) only.
// Returns false when no point can be shown.
bool write_datablocks(std::ostream& script, const std::vector<StepFigures>& all) {
    bool any = false;
    for (int method = 0; method < 2; ++method) {
        script << "$method" << method << " << EOD\n";
        for (const StepFigures& f : all) {
            const double d = of(f, method).max_deviation;
            if (d > 0 && std::isfinite(d)) {
                script << f.step << ' ' << d << '\n';
                any = true;
            }
        }
        script << "EOD\n";
    }
    return any;
}

// Draws the chart into `chart`, open since before the work began.
// Returns an error message, empty on success.
std::string plot(const std::vector<StepFigures>& all, ChartFormat format, ResultFile& chart) {
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, 1000, 700);
    if (!write_datablocks(script, all)) return "no deviation to draw: none is a finite number above 0";
    // Guide lines from a point below the first step's deviations, so that
    // they stand apart from the data.
    double anchor_step = 0, anchor = 0;
    const double first_step = all.front().step;
    double smallest_step = first_step;
    double largest_step = first_step;
    for (const StepFigures& f : all) {
        smallest_step = std::fmin(smallest_step, f.step);
        largest_step = std::fmax(largest_step, f.step);
        const double d = std::fmin(f.quadratic.max_deviation, f.linear.max_deviation);
        if (anchor_step == 0 && d > 0 && std::isfinite(d)) {
            anchor_step = f.step;
            anchor = d / 4;
        }
    }
    if (anchor_step == 0) {  // one method alone has points
        for (const StepFigures& f : all) {
            const double d = std::fmax(f.quadratic.max_deviation, f.linear.max_deviation);
            if (anchor_step == 0 && d > 0 && std::isfinite(d)) {
                anchor_step = f.step;
                anchor = d / 4;
            }
        }
    }
    const double slope1 = anchor / anchor_step;
    const double slope2 = anchor / (anchor_step * anchor_step);
    script << "set title 'Error of the Verlet integrators, each against its own law'\n"
              "set logscale xy\n"
           << "set xrange [" << smallest_step / 1.5 << ':' << largest_step * 1.5
           << "]\n"
              "set format x '%g'\n"
              "set format y '%.0e'\n"
              "set xlabel 'time step'\n"
              "set ylabel 'largest distance from the reference'\n"
              "set grid\n"
              "set key top left box\n"
           << "plot $method0 using 1:2 with linespoints lw 2 pt 7 title 'Verlet, quadratic resistance', "
              "$method1 using 1:2 with linespoints lw 2 pt 5 title 'Verlet, linear resistance', "
           << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (first order)', "
           << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (second order)'\n";
    return render_with_gnuplot(script.str(), chart);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed descriptor 0, 1 or 2 would go to the chart or to gnuplot.
    if (!open_standard_descriptors()) return 1;
    (void)std::signal(SIGPIPE, SIG_IGN);  // a reader gone early shows as a failed write
    (void)std::signal(SIGXFSZ, SIG_IGN);  // and so does a file-size limit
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
    std::vector<StepFigures> all;
    // On a terminal, one line says which step is being worked on; it is
    // erased before the figures. Nothing is added anywhere else.
    const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
    for (std::size_t k = 0; k < a.steps.size(); ++k) {
        if (on_terminal) {
            std::cerr << "\r\x1b[Kstep " << k + 1 << " of " << a.steps.size() << " (" << a.steps[k] << ")"
                      << std::flush;
        }
        all.push_back(study_step(a.launch, a.steps[k]));
        for (int method = 0; method < 2; ++method) {
            if (!of(all.back(), method).cut) continue;
            if (on_terminal) std::cerr << "\r\x1b[K";
            std::cerr << program << ": " << method_names[method] << " at step " << a.steps[k]
                      << " was cut at " << max_points_per_run
                      << " points before it came down; its orders are left out\n";
        }
    }
    if (on_terminal) std::cerr << "\r\x1b[K" << std::flush;
    if (a.csv) {
        write_csv(all);
    } else {
        write_table(all);
    }
    std::cout << std::flush;
    if (!std::cout) {
        std::cerr << "trajectory-study: cannot write the figures\n";
        if (!a.plot.empty()) discard_result(chart);
        return 1;
    }
    if (!a.plot.empty() && !put_chart_in_place(program, chart, a.plot, plot(all, format, chart))) return 1;
    return 0;
}
