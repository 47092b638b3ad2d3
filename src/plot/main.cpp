// plot-trajectories: the four flights that trajectory wrote into the
// current directory, drawn on one chart by gnuplot.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/gnu_options.h"
#include "common/methods.h"
#include "common/quoted_text.h"
#include "common/side_by_side.h"
#include "common/thinned_points.h"
#include "frontend/console.h"
#include "output/program_start.h"
#include "output/result_file.h"
#include "reading/trajectory_reader.h"

namespace {

const char* const program = "plot-trajectories";

const char* const help_text =
    "Usage: plot-trajectories [OPTION]...\n"
    "\n"
    "Draws the four flights that trajectory wrote into the current directory on one\n"
    "chart (gnuplot): x across, height up, the ground at height 0, each curve named\n"
    "by its method and file. Each file is read as trajectory-compare reads it, and\n"
    "thinned to at most 20000 points for drawing (its last point, the landing,\n"
    "always kept); points that are no finite number are left out. A file that is\n"
    "missing, not a regular file or malformed is left out with a message.\n"
    "\n"
    "  -o, --output FILE  the chart file (default: trajectories.png, or trajectories.svg\n"
    "             with --svg); its ending sets the format: .png, .svg or .pdf; a\n"
    "             device or FIFO such as /dev/stdout takes PNG (SVG with --svg)\n"
    "  --svg      SVG instead of PNG where the name does not say\n"
    "  --title TEXT  the chart's title (default: Flight of a body launched from\n"
    "             the ground)\n"
    "  --help, -h  this text\n"
    "  --version  the version\n"
    "\n"
    "The chart replaces FILE only once it is complete, as trajectory does with its\n"
    "files.\n";

[[noreturn]] void usage_error(const std::string& message) { misuse(program, message); }

struct Arguments {
    bool svg = false;
    std::string output;
    std::string title = "Flight of a body launched from the ground";
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    bool output_given = false;
    enum { svg_option, output_option, title_option };
    const CommandLine cl{program,
                         help_text,
                         {{svg_option, "svg", 0, false},
                          {output_option, "output", 'o', true},
                          {title_option, "title", 0, true}}};
    parse_command_line(
        cl, argc, argv,
        [&](std::size_t option, const std::string& value) {
            if (option == svg_option) a.svg = true;
            if (option == output_option) {
                a.output = value;
                output_given = true;
            }
            if (option == title_option) a.title = value;
        },
        [](const std::string& operand) { usage_error("extra operand " + quoted(operand)); });
    if (output_given && a.output.empty()) usage_error("the chart file name is empty");
    if (!output_given) a.output = a.svg ? "trajectories.svg" : "trajectories.png";
    return a;
}

// One file's points for drawing; `error` says why it is left out, `note`
// what of it is left out.
struct Flight {
    std::vector<Point> points;
    std::string error;
    std::string note;
};

// Beyond this the chart's ranges (a margin around the flight) would
// overflow: such points are left out of the chart, and said to be.
constexpr double largest_drawn = 1e300;

bool drawable(const Point& p) { return std::fabs(p.x) <= largest_drawn && std::fabs(p.y) <= largest_drawn; }

Flight read_flight(const Method& method) {
    Flight flight;
    TrajectoryReader reader;
    // The reader's words for a file it cannot take, as trajectory-compare
    // says them.
    if (!open_trajectory(reader, method.file, method.file, flight.error)) {
        flight.error += "; left out";
        return flight;
    }
    ThinnedPoints thinned;
    Point p{};
    std::size_t too_large = 0;
    while (read_point(reader, p, flight.error)) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (drawable(p)) {
            add_point(thinned, p);
        } else {
            ++too_large;
        }
    }
    if (!flight.error.empty()) {
        flight.error += "; left out";
        return flight;
    }
    flight.points = finish(thinned);
    if (flight.points.empty()) {
        flight.error = quoted(method.file) + (too_large > 0 ? " has no point within 1e300 to draw; left out"
                                                            : " has no finite point; left out");
    } else if (too_large > 0) {
        flight.note = quoted(method.file) + ": " + std::to_string(too_large) +
                      (too_large == 1 ? " point" : " points") + " beyond 1e300 left out of the chart";
    }
    return flight;
}

// The chart's shape. The plot box has fixed margins in pixels (room for
// the title, the tick labels and the axes' names, and at the right for the
// key), and the data's ranges are set here, so that where the flight's
// shape allows it the box is sized to give both axes the same scale; a
// flight much flatter or steeper than that fills a box of its own shape
// instead, and the title says the scales differ.
struct Layout {
    int width = 1500;
    int height = 800;
    bool same_scale = true;
    double x_low = 0, x_high = 1, y_low = -0.1, y_high = 1;
};

constexpr int left_margin = 80;
constexpr int right_margin = 460;  // the key
constexpr int top_margin = 45;
constexpr int bottom_margin = 60;

Layout layout_for(const std::vector<Flight>& flights) {
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
    for (const Flight& f : flights) {
        for (const Point& p : f.points) {
            x_low = std::fmin(x_low, p.x);
            x_high = std::fmax(x_high, p.x);
            y_low = std::fmin(y_low, p.y);
            y_high = std::fmax(y_high, p.y);
        }
    }
    // A little room around the flight, and some span where it has none.
    const double x_pad = x_high > x_low ? (x_high - x_low) * 0.02 : 0.5;
    const double y_pad = y_high > y_low ? (y_high - y_low) * 0.05 : 0.5;
    Layout layout;
    layout.x_low = x_low - (x_low < 0 ? x_pad : 0);
    layout.x_high = x_high + x_pad;
    layout.y_low = y_low - y_pad;
    layout.y_high = y_high + y_pad;
    const double ratio = (layout.y_high - layout.y_low) / (layout.x_high - layout.x_low);
    const int box_width = layout.width - left_margin - right_margin;
    if (ratio >= 0.2 && ratio <= 1.4) {
        layout.height = top_margin + bottom_margin + static_cast<int>(std::lround(box_width * ratio));
    } else {
        layout.same_scale = false;
        layout.height = ratio > 1.4 ? 1000 : 600;
    }
    return layout;
}

// The file's name without "For method " and ".txt", for the key.
std::string short_name(const char* name) {
    std::string s = name;
    if (s.rfind("For method ", 0) == 0) s.erase(0, 11);
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".txt") == 0) s.erase(s.size() - 4);
    return s;
}

std::string script_for(const std::vector<Flight>& flights, ChartFormat format, const std::string& title) {
    const Layout layout = layout_for(flights);
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, layout.width, layout.height);
    for (std::size_t k = 0; k < method_count; ++k) {
        if (flights[k].points.empty()) continue;
        script << "$flight" << k << " << EOD\n";
        for (const Point& p : flights[k].points) script << p.x << ' ' << p.y << '\n';
        script << "EOD\n";
    }
    const auto at_screen = [](int pixels, int of) { return static_cast<double>(pixels) / of; };
    script << "set title "
           << gnuplot_string(layout.same_scale ? title : title + " (x and height to different scales)")
           << " noenhanced\n"
           << "set lmargin at screen " << at_screen(left_margin, layout.width) << '\n'
           << "set rmargin at screen " << at_screen(layout.width - right_margin, layout.width) << '\n'
           << "set tmargin at screen " << 1 - at_screen(top_margin, layout.height) << '\n'
           << "set bmargin at screen " << at_screen(bottom_margin, layout.height) << '\n'
           << "set xrange [" << layout.x_low << ':' << layout.x_high << "]\n"
           << "set yrange [" << layout.y_low << ':' << layout.y_high << "]\n"
           << "set xlabel 'x' offset 0,0.5\n"
              "set ylabel 'height' offset 1,0\n"
              "set xtics nomirror out\n"
              "set ytics nomirror out\n"
              "set grid\n"
              "set xzeroaxis linetype -1 linewidth 1.5\n"
           << "set key at screen " << at_screen(layout.width - right_margin + 10, layout.width) << ", screen "
           << 1 - at_screen(top_margin, layout.height)
           << " left top vertical Left reverse box samplen 3 spacing 1.3 width -2 noenhanced\n"
              "plot ";
    bool first = true;
    for (std::size_t k = 0; k < method_count; ++k) {
        if (flights[k].points.empty()) continue;
        script << (first ? "" : ", ") << "$flight" << k << " using 1:2 with ";
        if (flights[k].points.size() == 1) {
            script << "points pt 7 ps 1.5";  // one point: a line of it would not show
        } else {
            script << methods[k].chart_style;
            // Marks a few dozen points apart, whatever the file's length.
            if (methods[k].chart_marks)
                script << " pi " << std::max<std::size_t>(1, flights[k].points.size() / 12);
        }
        script << " lc " << k + 1 << " title "
               << gnuplot_string(std::string(methods[k].label) + " (" + short_name(methods[k].file) + ")");
        first = false;
    }
    script << '\n';
    return script.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const Arguments a = parse(argc, argv);
    ResultFile chart;
    if (!open_chart(program, chart, a.output, "; name the chart file with -o")) return 1;
    const auto format = chart_format_for(chart, a.output, a.svg ? ChartFormat::svg : ChartFormat::png);
    if (!format) {
        discard_result(chart);
        usage_error("cannot tell the chart format from " + quoted(a.output) + ": name it .png, .svg or .pdf");
    }

    // The four files are read side by side; their messages come in order.
    std::vector<Flight> flights(method_count);
    side_by_side(method_count, [&flights](std::size_t k) { flights[k] = read_flight(methods[k]); });
    bool any = false;
    for (const Flight& flight : flights) {
        if (!flight.error.empty()) std::cerr << program << ": " << flight.error << '\n';
        if (!flight.note.empty()) std::cerr << program << ": " << flight.note << '\n';
        any = any || !flight.points.empty();
    }
    if (!any) {
        discard_result(chart);
        std::cerr << program << ": none of the trajectory files is here; run trajectory first\n";
        return 1;
    }
    if (!put_chart_in_place(program, chart, a.output,
                            render_with_gnuplot(script_for(flights, *format, a.title), *format, chart)))
        return 1;
    if (chart.kind == ResultFile::replace) {
        std::cout << program << ": wrote " << quoted(a.output, PATH_MAX) << '\n';
        if (!standard_output_ok(program)) return 1;
    }
    return 0;
}
