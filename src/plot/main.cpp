// plot-trajectories: the four flights that trajectory wrote into the
// current directory, drawn on one chart by gnuplot.
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/directory_operand.h"
#include "cli/gnu_options.h"
#include "domain/methods.h"
#include "output/program_start.h"
#include "output/result_file.h"
#include "plot/flight_for_chart.h"
#include "plot/flights_script.h"
#include "plot/plot_options.h"
#include "system/side_by_side.h"
#include "terminal/error_sink.h"
#include "text/quoted_text.h"

namespace {

const char* const program = plot_program;
// Its messages, each line after its name.
const ErrorSink errors{program};

// The default title: what the chart shows, and where its files are.
std::string default_title(const TrajectoryDirectory& dir) {
    // With a null second argument realpath allocates the result, so it is copied into `where` and
    // then freed. On failure it returns null, the path stays as it was given, and freeing null
    // does nothing.
    char* resolved = ::realpath(dir.path.c_str(), nullptr);
    std::string where = resolved != nullptr ? resolved : dir.path;
    std::free(resolved);
    return "Flight of a body launched from the ground: the files in " + where;
}

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const PlotRequest a = read_plot_command_line(argc, argv);
    if (const std::string problem = directory_problem(a.dir); !problem.empty()) {
        errors.say(problem);
        return 1;
    }
    // The chart is opened before any flight is read, so an output that cannot be opened ends the
    // run before that work. From here on, the exits that come before the rendering discard it
    // first.
    ResultFile chart;
    if (!open_chart(program, chart, a.output, "; name the chart file with -o")) return 1;
    const auto format = chart_format_for(chart, a.output, a.svg ? ChartFormat::svg : ChartFormat::png);
    if (!format) {
        // Discarded before misuse, which does not return; past this block `format` therefore holds
        // a value and can be dereferenced.
        discard_result(chart);
        misuse(program,
               "cannot tell the chart format from " + quoted(a.output) + ": name it .png, .svg or .pdf");
    }

    // The files are read side by side; their messages come in order.
    std::vector<Flight> flights(method_count);
    // Each call writes only its own element of a vector already at full size, so the threads need
    // no lock. A method not asked for keeps a default Flight: no points and no messages, hence no
    // curve.
    side_by_side(method_count, [&flights, &a](std::size_t k) {
        if (a.drawn[k]) flights[k] = read_flight(a.dir, k);
    });
    bool any = false;
    bool all_absent = true;  // of those asked for
    for (std::size_t k = 0; k < flights.size(); ++k) {
        const Flight& flight = flights[k];
        if (!flight.error.empty()) errors.say(flight.error);
        if (!flight.note.empty()) errors.say(flight.note);
        any = any || !flight.points.empty();
        // A method not asked for was never looked up, so its `absent` is false; without the test
        // of `drawn`, one such method would hide that all the requested files are missing.
        if (a.drawn[k] && !flight.absent) all_absent = false;
    }
    // One flight with points is enough for a chart: the others are only reported above, and the
    // exit status can still be 0.
    if (!any) {
        discard_result(chart);
        errors.say(all_absent ? "none of the trajectory files is here; run trajectory first"
                              : "none of the trajectory files could be drawn");
        return 1;
    }
    const std::string title = a.title.empty() ? default_title(a.dir) : a.title;
    if (!put_chart_in_place(
            program, chart, a.output,
            render_with_gnuplot(flights_script(flights, *format, title), *format, chart, title)))
        return 1;
    // Said only where the chart replaces a file: with a stream such as /dev/stdout this line would
    // land among the chart's own bytes.
    if (chart.kind == ResultFile::replace) {
        std::cout << program << ": wrote " << quoted(a.output, PATH_MAX) << '\n';
        if (!standard_output_ok(program)) return 1;
    }
    return 0;
}
