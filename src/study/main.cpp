// trajectory-study: how the error of each Verlet integrator falls with the
// time step, each against a reference of its own law.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/number_reader.h"
#include "frontend/quoted_text.h"
#include "study/study.h"

namespace {

const char* const help_text =
    "Usage: trajectory-study [--steps LIST] [--csv] [--plot FILE] ANGLE WEIGHT RESISTANCE SPEED\n"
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
    "                guide lines of slope 1 and 2 (gnuplot; SVG when FILE ends in\n"
    "                .svg, PNG otherwise)\n";

[[noreturn]] void usage_error(const std::string& message) {
    std::cerr << "trajectory-study: " << message << "; try --help\n";
    std::exit(2);
}

// A number as the dialogue reads one, and nothing after it.
std::optional<double> number(const std::string& text) {
    std::istringstream in(text);
    const ReadResult r = read_number(in);
    if (r.outcome != ReadOutcome::number || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return r.value;
}

std::vector<double> steps_from(const std::string& list) {
    std::vector<double> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto step = number(item);
        if (!step) usage_error("the step " + quoted(item) + " is not a number");
        if (!(*step > 0) || !std::isfinite(*step))
            usage_error("the step " + quoted(item) + " must be above 0");
        steps.push_back(*step);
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
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            std::cout << help_text << std::flush;
            std::exit(std::cout ? 0 : 1);
        } else if (arg == "--csv") {
            a.csv = true;
        } else if (arg == "--steps" || arg == "--plot") {
            if (k + 1 == argc) usage_error(arg + " needs a value");
            (arg == "--steps" ? steps : a.plot) = argv[++k];
            if (arg == "--plot" && a.plot.empty()) usage_error("--plot needs a file name");
        } else if (numbers.size() < 4) {
            const auto v = number(arg);
            if (!v) usage_error(std::string(names[numbers.size()]) + " " + quoted(arg) + " is not a number");
            numbers.push_back(*v);
        } else {
            usage_error("unrecognized argument " + quoted(arg));
        }
    }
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

double order_at(const std::vector<StepFigures>& all, std::size_t k, int method) {
    if (k == 0) return std::nan("");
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
            steps.push_back(f.step);
            deviations.push_back(of(f, method).max_deviation);
        }
        const std::string order = figure(fitted_order(steps, deviations), 3);
        std::cout << "  " << method_names[method] << ": " << (order.empty() ? "-" : order) << '\n';
    }
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Draws the chart with gnuplot in a private directory beside FILE, then
// renames it to FILE: no path ever enters gnuplot's script. Returns an
// error message, empty on success.
std::string plot(const std::vector<StepFigures>& all, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return quoted(file) + " is a directory";
    const std::size_t slash = file.rfind('/');
    std::string work =
        (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ".trajectory-study-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr)
        return "cannot make a work directory beside " + quoted(file) + ": " + std::strerror(errno);
    const std::string data = work + "/study.dat";
    const std::string chart = work + "/chart";
    std::string error;
    {
        FILE* out = std::fopen(data.c_str(), "w");
        if (out == nullptr) error = std::string("cannot write the chart data: ") + std::strerror(errno);
        for (std::size_t k = 0; out != nullptr && k < all.size(); ++k) {
            (void)std::fprintf(out, "%.17g %.17g %.17g\n", all[k].step, all[k].quadratic.max_deviation,
                               all[k].linear.max_deviation);
        }
        if (out != nullptr && (std::ferror(out) != 0 || std::fclose(out) != 0)) {
            error = std::string("cannot write the chart data: ") + std::strerror(errno);
        }
    }
    // Guide lines from a point below the first step's deviations, so that
    // they stand apart from the data.
    const StepFigures& first = all.front();
    const double anchor = std::fmin(first.quadratic.max_deviation, first.linear.max_deviation) / 4;
    const double slope1 = anchor / first.step;
    const double slope2 = anchor / (first.step * first.step);
    double smallest_step = first.step, largest_step = first.step;
    for (const StepFigures& f : all) {
        smallest_step = std::fmin(smallest_step, f.step);
        largest_step = std::fmax(largest_step, f.step);
    }
    std::ostringstream script;
    script.precision(17);
    script << (ends_with(file, ".svg") ? "set terminal svg size 1000,700 dynamic font 'Sans,11'\n"
                                       : "set terminal pngcairo size 1000,700 font 'Sans,11'\n")
           << "set output 'chart'\n"
              "set title 'Error of the Verlet integrators, each against its own law'\n"
              "set logscale xy\n"
           << "set xrange [" << smallest_step / 1.5 << ':' << largest_step * 1.5
           << "]\n"
              "set format x '%g'\n"
              "set format y '%.0e'\n"
              "set xlabel 'time step'\n"
              "set ylabel 'largest distance from the reference'\n"
              "set grid\n"
              "set key top left box\n"
           << "plot 'study.dat' using 1:2 with linespoints lw 2 pt 7 title 'Verlet, quadratic resistance', "
              "'study.dat' using 1:3 with linespoints lw 2 pt 5 title 'Verlet, linear resistance', "
           << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (first order)', "
           << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (second order)'\n";
    int to_gnuplot[2];
    if (error.empty() && ::pipe(to_gnuplot) != 0)
        error = std::string("cannot start gnuplot: ") + std::strerror(errno);
    if (error.empty()) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::dup2(to_gnuplot[0], 0) < 0 || ::chdir(work.c_str()) != 0) _exit(126);
            ::close(to_gnuplot[0]);
            ::close(to_gnuplot[1]);
            ::execlp("gnuplot", "gnuplot", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(to_gnuplot[0]);
        const std::string text = script.str();
        bool sent = pid > 0;
        for (std::size_t at = 0; sent && at < text.size();) {
            const ssize_t n = ::write(to_gnuplot[1], text.data() + at, text.size() - at);
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (errno != EINTR)
                sent = false;
        }
        ::close(to_gnuplot[1]);
        int status = 0;
        if (pid < 0) {
            error = std::string("cannot start gnuplot: ") + std::strerror(errno);
        } else if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
            error = "gnuplot is not installed; on Debian or Ubuntu: sudo apt-get install gnuplot-nox";
        } else if (WEXITSTATUS(status) != 0 || !sent) {
            error = "gnuplot failed";
        } else if (::rename(chart.c_str(), file.c_str()) != 0) {
            error = "cannot write " + quoted(file) + ": " + std::strerror(errno);
        }
    }
    (void)::unlink(chart.c_str());  // gone already after a rename
    (void)::unlink(data.c_str());
    (void)::rmdir(work.c_str());
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    (void)std::signal(SIGPIPE, SIG_IGN);  // gnuplot gone early shows as a failed write
    const Arguments a = parse(argc, argv);
    std::vector<StepFigures> all;
    std::transform(a.steps.begin(), a.steps.end(), std::back_inserter(all),
                   [&a](double step) { return study_step(a.launch, step); });
    if (a.csv) {
        write_csv(all);
    } else {
        write_table(all);
    }
    std::cout << std::flush;
    if (!std::cout) {
        std::cerr << "trajectory-study: cannot write the figures\n";
        return 1;
    }
    if (!a.plot.empty()) {
        const std::string error = plot(all, a.plot);
        if (!error.empty()) {
            std::cerr << "trajectory-study: " << error << '\n';
            return 1;
        }
    }
    return 0;
}
