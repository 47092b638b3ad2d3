// trajectory-study: how the error of each Verlet integrator falls with the
// time step, each against a reference of its own law.
#include <cerrno>
#include <cmath>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/gnu_options.h"
#include "drawing/thinned_points.h"
#include "output/program_start.h"
#include "output/result_file.h"
#include "study/command_line.h"
#include "study/convergence_chart.h"
#include "study/figures_table.h"
#include "study/richardson.h"
#include "study/study.h"
#include "study/work_precision.h"
#include "terminal/error_sink.h"
#include "terminal/progress_line.h"
#include "text/csv_field.h"
#include "text/quoted_text.h"

namespace {

// On a terminal, a line on standard error for a step that runs longer
// than half a second, redrawn at most four times a second and erased before
// the step's rows. The methods run side by side and report from their
// threads: one at a time.
class StepProgress {
public:
    explicit StepProgress(std::size_t steps)
        : steps_(steps), line_(progress_line_on(2, progress_line_delay)) {}

    void begin(std::size_t k, double step) {
        k_ = k;
        step_ = step;
        begin_progress_line(line_);
    }

    void show(const char* method, std::int64_t points) {
        const std::lock_guard<std::mutex> one_at_a_time(mutex_);
        if (!progress_line_due(line_)) return;
        const std::string text = "step " + std::to_string(k_ + 1) + " of " + std::to_string(steps_) + " (" +
                                 figure_text(step_, 6) + "): " + method + ", " + points_text(points);
        draw_progress_line(line_, text.c_str());
    }

    void clear() { clear_progress_line(line_); }

private:
    std::size_t steps_;
    ProgressLine line_;
    std::size_t k_ = 0;
    double step_ = 0;
    std::mutex mutex_;
};

// Where the reader of standard output leaves early (EPIPE), the study goes
// on for its chart: the figures are lost, the chart need not be.
bool goes_on_for_the_chart(const StudyOptions& a, int output_error) {
    return output_error == EPIPE && !a.plot.empty();
}

void say_reader_left() {
    ErrorSink{program}.say("standard output was closed early; the chart is drawn all the same");
}

// The end of a run once its figures are written: standard output checked
// (`output_error` the first write's failure, 0 for none), then the chart
// `draw` makes put in place where one was asked for, also after a reader
// that left early. The tool's status.
int finish_with_chart(const StudyOptions& a, int output_error, ResultFile& chart,
                      const std::function<std::string()>& draw) {
    if (!standard_output_ok(program, output_error)) {
        output_error = errno;  // the reason it found, EPIPE where the reader has gone
        if (!goes_on_for_the_chart(a, output_error)) {
            if (!a.plot.empty()) discard_result(chart);
            return 1;
        }
        say_reader_left();
        (void)put_chart_in_place(program, chart, a.plot, draw());
        return 1;
    }
    if (a.plot.empty()) return 0;
    return put_chart_in_place(program, chart, a.plot, draw()) ? 0 : 1;
}

// --along: the error at every instant as CSV, a row an instant, and its
// chart; the points are thinned for the chart as they come, so memory
// stays the same whatever the step.
int write_along(const StudyOptions& a, const std::vector<Variant>& studied, ResultFile& chart,
                ChartFormat format) {
    std::cout << 't';
    for (const Variant v : studied) std::cout << ',' << csv_field(method_name(v));
    std::cout << '\n';
    std::vector<ThinnedPoints> drawn(studied.size());
    int output_error = 0;
    error_along(a.job.launch, a.along, studied, [&](double t, const std::vector<double>& errors) {
        // A reader that leaves early does not cost the chart: its points
        // are still gathered.
        if (output_error != 0 && !goes_on_for_the_chart(a, output_error)) return;
        for (std::size_t m = 0; m < errors.size(); ++m) {
            if (errors[m] > 0 && std::isfinite(errors[m])) offer_point(drawn[m], {t, errors[m]});
        }
        if (output_error != 0) return;
        errno = 0;
        std::cout << figure_text(t, 12);
        for (const double e : errors) std::cout << ',' << figure_text(e, 12);
        std::cout << '\n';
        if (!std::cout) output_error = errno != 0 ? errno : EIO;
    });
    return finish_with_chart(a, output_error, chart, [&] {
        std::vector<AlongCurve> curves;
        for (std::size_t m = 0; m < studied.size(); ++m)
            curves.push_back({studied[m], kept_points(drawn[m])});
        return plot_along(curves, a.job.launch, a.along, format, chart);
    });
}

// --work: a row a method and step, then its chart.
int write_work(const StudyOptions& a, const std::vector<Variant>& studied, ResultFile& chart,
               ChartFormat format) {
    const std::vector<WorkPoint> points = work_precision(a.job.launch, a.job.steps, studied);
    std::cout << "method,step,evaluations,cpu_seconds,max_deviation,note\n";
    // The points come a step at a time, the methods in their order.
    std::vector<AlongCurve> curves(studied.size());
    for (std::size_t m = 0; m < studied.size(); ++m) curves[m].variant = studied[m];
    errno = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const WorkPoint& w = points[k];
        std::cout << csv_field(method_name(w.method)) << ',' << figure_text(w.step, 12) << ','
                  << w.evaluations << ',' << figure_text(w.seconds, 3) << ','
                  << figure_text(w.max_deviation, 12) << ',' << csv_field(w.note) << '\n';
        if (w.max_deviation > 0 && std::isfinite(w.max_deviation)) {
            AlongCurve& curve = curves[k % studied.size()];
            (w.deviation_noted ? curve.noted : curve.points)
                .push_back({static_cast<double>(w.evaluations), w.max_deviation});
        }
    }
    const int output_error = std::cout ? 0 : (errno != 0 ? errno : EIO);
    return finish_with_chart(a, output_error, chart,
                             [&] { return plot_work(curves, a.job.launch, format, chart); });
}

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const StudyOptions a = read_study_command_line(argc, argv);
    // The chart's name is settled before the work: a name that cannot take
    // a chart fails at once, not after minutes of figures.
    ResultFile chart;
    ChartFormat format = ChartFormat::png;
    if (!a.plot.empty()) {
        if (!open_chart(program, chart, a.plot)) return 1;
        const auto named = chart_format_for(chart, a.plot, ChartFormat::png);
        if (!named) {
            discard_result(chart);
            misuse(program,
                   "cannot tell the chart format from " + quoted(a.plot) + ": name it .png, .svg or .pdf");
        }
        format = *named;
    }
    const std::vector<Variant> studied = studied_methods(StudiedSet{a.job.variants, a.job.classic});
    if (a.along > 0) return write_along(a, studied, chart, format);
    if (a.work) return write_work(a, studied, chart, format);
    Figures figures(a.csv ? FiguresForm::csv : a.wide ? FiguresForm::wide : FiguresForm::table, studied);
    StepProgress progress(a.job.steps.size());
    std::vector<StepFigures> all;
    figures.write_head();
    int output_error = 0;  // of the first write the figures failed on
    for (std::size_t k = 0;
         k < a.job.steps.size() && (output_error == 0 || goes_on_for_the_chart(a, output_error)); ++k) {
        progress.begin(k, a.job.steps[k]);
        all.push_back(study_step(a.job.launch, a.job.steps[k], studied, 1e-14L, max_points_per_run,
                                 [&progress](const char* method, std::int64_t points) {
                                     progress.show(method, points);
                                     return true;
                                 }));
        progress.clear();
        for (const MethodFigures& m : all.back().methods) {
            if (!m.cut) continue;
            ErrorSink{program}.say(method_name(m.variant), " at step ", a.job.steps[k], " was cut at ",
                                   m.points, " points before it came down; its orders are left out");
        }
        if (output_error != 0) continue;
        errno = 0;
        figures.write_step(all);
        if (!std::cout) output_error = errno != 0 ? errno : EIO;
    }
    if (output_error == 0) figures.write_end(all);
    if (output_error == 0 && a.richardson) figures.write_richardson(all, *richardson_triple(a.job.steps));
    return finish_with_chart(a, output_error, chart,
                             [&] { return plot_convergence(all, a.job.launch, format, chart); });
}
