#include "study/convergence_chart.h"
#include "terminal/error_sink.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "study/command_line.h"
#include "study/figures_table.h"
#include "study/fit.h"
#include "study/notes.h"

namespace {

// Each method its own colour, dash and point type: its look (variants.h),
// the page's.
struct CurveStyle {
    std::string colour;
    std::string dash;  // gnuplot's dash type
    int point;
};

// gnuplot's point type for each of the page's marker shapes (svg.js):
// circle, square, triangle, diamond, cross, triangle down, plus, star,
// pentagon, bar.
int gnuplot_point(int marker) {
    static const int points[10] = {6, 4, 8, 12, 2, 10, 1, 3, 14, 5};
    return points[marker % 10];
}

// An SVG dash pattern ("14 3") as gnuplot's dash type ("(14,3)"); solid
// for none.
std::string gnuplot_dash(const std::string& pattern) {
    if (pattern.empty()) return "1";
    std::string dash = "(";
    for (const char c : pattern) dash += c == ' ' ? ',' : c;
    return dash + ")";
}

CurveStyle style_of(Variant v) {
    const CurveLook look = look_of(v);
    return {look.colour, gnuplot_dash(look.dash), gnuplot_point(look.marker)};
}

// A curve's name in its law's panel.
std::string label_of(Variant v) {
    if (v.integrator != position_verlet) return row_of(v).words;
    static const char* const kinds[] = {"the program's integrator", "start", "velocity", "both",
                                        "both, summed"};
    return kinds[variant_kind(v)];
}

}  // namespace

namespace {

// The job under a chart's title, its figures as %g writes them (no quote
// or line end can come of them).
std::string job_words(const Launch& launch) {
    return "angle " + significant(launch.angle, 6) + " degrees, weight " + significant(launch.weight, 6) +
           ", resistance " + significant(launch.resistance, 6) + ", speed " + significant(launch.speed, 6);
}

// The laws in the charts' order, a panel each.
constexpr Law panel_laws[] = {Law::quadratic, Law::linear};

const char* panel_title(Law law) {
    return law == Law::quadratic ? "quadratic resistance" : "linear resistance";
}

// Where a panel's points lie: its ranges, on log axes.
struct Span {
    double x_low = INFINITY, x_high = 0, y_low = INFINITY, y_high = 0;
    void take(double x, double y) {
        x_low = std::fmin(x_low, x);
        x_high = std::fmax(x_high, x);
        y_low = std::fmin(y_low, y);
        y_high = std::fmax(y_high, y);
    }
    bool any() const { return x_high > 0 && y_high > 0; }
};

bool drawable(double v) { return v > 0 && std::isfinite(v); }

// The panels' key, boxed and small, in the panel's empty `corner`.
std::string key_line(const char* corner) {
    return std::string("set key inside ") + corner +
           " box opaque noenhanced samplen 2 spacing 1.1 font ',9'\n";
}

// A panel that has nothing to draw: there all the same, saying so; the
// key, unset for it, comes back for the next panel.
void write_empty_panel(std::ostream& script, const char* message, const std::string& key) {
    script << "unset key\nset xrange [0.1:1]\nset yrange [0.1:1]\n"
           << "set label 1 '" << message << "' at graph 0.5, graph 0.5 center\n"
           << "plot NaN notitle\nunset label 1\n"
           << key;
}

// The head of a chart of two panels: its title over the job's
// parameters, log axes, the axes' words and the key. The title is the
// tool's own words and the parameters figures of %g alone, so the
// double-quoted form, which reads the line break, is safe here.
void write_chart_head(std::ostream& script, const std::string& title, const std::string& parameters,
                      const char* x_label, const char* y_label, const std::string& key) {
    script << "set multiplot layout 1,2 title \"" << title << "\\n"
           << parameters << "\" noenhanced\n"
           << "set logscale xy\n"
              "set format x '%g'\n"
              "set format y '%.0e'\n"
              "set xlabel '"
           << x_label << "'\nset ylabel '" << y_label << "'\nset grid\n"
           << key;
}

// A panel's ranges: its data's, widened a little on the log axes.
void write_ranges(std::ostream& script, const Span& span) {
    script << "set xrange [" << span.x_low / 1.5 << ':' << span.x_high * 1.5 << "]\n"
           << "set yrange [" << span.y_low / 3 << ':' << span.y_high * 3 << "]\n";
}

// Which methods have points to draw, the rows no note covers and the
// noted ones apart.
struct Drawn {
    std::vector<bool> clean;
    std::vector<bool> noted;
    bool any(std::size_t m) const { return clean[m] || noted[m]; }
};

// Each method's deviations against the step as two datablocks,
// $cleanM and $notedM.
Drawn write_deviations(std::ostream& script, const std::vector<StepFigures>& all) {
    const std::size_t studied = all.front().methods.size();
    Drawn drawn{std::vector<bool>(studied, false), std::vector<bool>(studied, false)};
    for (std::size_t m = 0; m < studied; ++m) {
        for (const bool noted : {false, true}) {
            script << (noted ? "$noted" : "$clean") << m << " << EOD\n";
            for (const StepFigures& f : all) {
                const MethodFigures& row = f.methods[m];
                if (deviation_noted(row) != noted) continue;
                if (!drawable(row.max_deviation)) continue;
                script << f.step << ' ' << row.max_deviation << '\n';
                (noted ? drawn.noted : drawn.clean)[m] = true;
            }
            script << "EOD\n";
        }
    }
    return drawn;
}

// Says how many deviations the chart cannot draw, if any.
void tell_unshown(const std::vector<StepFigures>& all) {
    std::size_t unshown = 0;
    for (const StepFigures& f : all) {
        unshown += static_cast<std::size_t>(
            std::count_if(f.methods.begin(), f.methods.end(),
                          [](const MethodFigures& row) { return !drawable(row.max_deviation); }));
    }
    if (unshown > 0) {
        ErrorSink{program}.say("the chart leaves out ", unshown,
                               unshown == 1 ? " deviation that is" : " deviations that are",
                               " not a finite number above 0");
    }
}

// One law's panel of the convergence chart: each of its methods' curve,
// and guides of slope 1 and 2 from the largest step.
void write_convergence_panel(std::ostream& script, const std::vector<StepFigures>& all, const Drawn& drawn,
                             Law law, const std::string& key) {
    Span span;
    bool noted_here = false;
    std::vector<std::size_t> shown;
    for (std::size_t m = 0; m < drawn.clean.size(); ++m) {
        if (all.front().methods[m].variant.law != law) continue;
        if (drawn.any(m)) shown.push_back(m);
        noted_here = noted_here || drawn.noted[m];
        for (const StepFigures& f : all) {
            if (drawable(f.methods[m].max_deviation)) span.take(f.step, f.methods[m].max_deviation);
        }
    }
    script << "set title '" << panel_title(law) << "'\n";
    if (!span.any()) {
        write_empty_panel(script, "no deviation to draw", key);
        return;
    }
    // The guides start at the largest step, slope 1 above the highest
    // deviation there and slope 2 below the lowest, and the vertical
    // range is the data's.
    double low_at_largest = INFINITY, high_at_largest = 0;
    for (const StepFigures& f : all) {
        if (f.step != span.x_high) continue;
        for (const MethodFigures& row : f.methods) {
            if (row.variant.law != law || !drawable(row.max_deviation)) continue;
            low_at_largest = std::fmin(low_at_largest, row.max_deviation);
            high_at_largest = std::fmax(high_at_largest, row.max_deviation);
        }
    }
    const double slope1 = 2 * high_at_largest / span.x_high;
    const double slope2 = low_at_largest / 2 / (span.x_high * span.x_high);
    write_ranges(script, span);
    script << "plot ";
    for (const std::size_t m : shown) {
        const Variant v = all.front().methods[m].variant;
        const CurveStyle st = style_of(v);
        const Fit fit = fit_of(all, m);
        const std::string title =
            label_of(v) +
            (std::isnan(fit.order) ? ", no fit" : ", fitted order " + figure_text(fit.order, 3));
        if (drawn.clean[m]) {
            script << "$clean" << m << " using 1:2 with linespoints lw 2 dt " << st.dash << " pt " << st.point
                   << " ps 1.2 lc rgb '" << st.colour << "' title " << gnuplot_string(title) << ", ";
        }
        if (drawn.noted[m]) {
            // Noted rows hollow and unjoined: they say little about the step.
            script << "$noted" << m << " using 1:2 with points pt 6 ps 1.4 lc rgb '" << st.colour << "' "
                   << (drawn.clean[m] ? "notitle" : "title " + gnuplot_string(title)) << ", ";
        }
    }
    if (noted_here)
        script << "NaN with points pt 6 ps 1.4 lc rgb 'gray40' title 'a row with a note (not fitted)', ";
    script << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (first order)', "
           << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (second order)'\n";
}

}  // namespace

std::string plot_convergence(const std::vector<StepFigures>& all, const Launch& launch, ChartFormat format,
                             ResultFile& chart) {
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, 1500, 700);
    const Drawn drawn = write_deviations(script, all);
    bool any = false;
    for (std::size_t m = 0; m < drawn.clean.size(); ++m) any = any || drawn.any(m);
    if (!any) return "no deviation to draw: none is a finite number above 0";
    tell_unshown(all);
    const std::string parameters = job_words(launch);
    // The errors fall towards the lower left: the key takes the lower
    // right, each entry a curve of the panel.
    const std::string key = key_line("right bottom");
    const bool verlet_only =
        std::all_of(all.front().methods.begin(), all.front().methods.end(),
                    [](const MethodFigures& row) { return row.variant.integrator == position_verlet; });
    const std::string chart_title = verlet_only ? "Error of the Verlet integrators, each against its own law"
                                                : "Error of each integrator against its own law";
    write_chart_head(script, chart_title, parameters, "time step (s)",
                     "largest distance from the reference (m)", key);
    for (const Law law : panel_laws) write_convergence_panel(script, all, drawn, law, key);
    script << "unset multiplot\n";
    return render_with_gnuplot(script.str(), format, chart, chart_title + ": " + parameters);
}

namespace {

// What a chart of curves says: its title, axes and guides.
struct CurveChart {
    std::string title;
    std::string parameters;  // the job, under the title
    const char* x_label;
    const char* y_label;
    const char* key_corner;
    bool growth_guides;  // slopes 1 and 2 through the end of the flight (--along)
    bool marked;         // a marker at each point (a few points a curve)
    // Decades left empty above the highest point, where the key goes clear
    // of every curve.
    double decades_above = 0;
};

// One law's panel of a chart of curves.
void write_curves_panel(std::ostream& script, const std::vector<AlongCurve>& curves, const CurveChart& words,
                        Law law, const std::string& key) {
    Span span;
    std::vector<std::size_t> shown;
    bool noted_here = false;
    std::string left_out;  // the methods with no point at all
    for (std::size_t m = 0; m < curves.size(); ++m) {
        if (curves[m].variant.law != law) continue;
        if (curves[m].points.empty() && curves[m].noted.empty()) {
            left_out += (left_out.empty() ? "" : ", ") + std::string(method_name(curves[m].variant));
            continue;
        }
        shown.push_back(m);
        noted_here = noted_here || !curves[m].noted.empty();
        for (const Point& p : curves[m].points) span.take(p.x, p.y);
        for (const Point& p : curves[m].noted) span.take(p.x, p.y);
    }
    script << "set title '" << panel_title(law) << "'\n";
    if (shown.empty()) {
        write_empty_panel(script, "no error to draw", key);
        return;
    }
    if (!left_out.empty()) {
        // Said under the panel, so that a method missing from it is not
        // taken for one off its scale.
        script << "set label 90 " << gnuplot_string("no point to draw: " + left_out)
               << " at graph 0.02, graph 0.03 font ',9' tc rgb 'gray25' front\n";
    }
    span.y_high *= std::pow(10.0, words.decades_above);
    write_ranges(script, span);
    script << "plot ";
    std::vector<std::string> parts;
    for (const std::size_t m : shown) {
        const CurveStyle st = style_of(curves[m].variant);
        const std::string title = gnuplot_string(label_of(curves[m].variant));
        if (!curves[m].points.empty()) {
            std::ostringstream part;
            part << "$along" << m << " using 1:2 with " << (words.marked ? "linespoints" : "lines")
                 << " lw 2 dt " << st.dash;
            if (words.marked) part << " pt " << st.point << " ps 1.2";
            part << " lc rgb '" << st.colour << "' title " << title;
            parts.push_back(part.str());
        }
        if (!curves[m].noted.empty()) {
            // Noted rows hollow and unjoined, as on the study's chart.
            parts.push_back("$noted" + std::to_string(m) + " using 1:2 with points pt 6 ps 1.4 lc rgb '" +
                            st.colour + "' " + (curves[m].points.empty() ? "title " + title : "notitle"));
        }
    }
    if (noted_here)
        parts.emplace_back("NaN with points pt 6 ps 1.4 lc rgb 'gray40' title 'a row with a note'");
    for (std::size_t k = 0; k < parts.size(); ++k)
        script << parts[k] << (k + 1 < parts.size() || words.growth_guides ? ", " : "");
    if (words.growth_guides) {
        // Guides through the end of the flight: slope 1 above the
        // largest error there, slope 2 below it.
        const double slope1 = 2 * span.y_high / span.x_high;
        const double slope2 = span.y_high / 2 / (span.x_high * span.x_high);
        script << slope1 << " * x with lines dt 2 lw 1.5 lc rgb 'gray30' title 'slope 1 (grows like t)', "
               << slope2 << " * x**2 with lines dt 3 lw 1.5 lc rgb 'black' title 'slope 2 (grows like t^2)'";
    }
    script << '\n';
    if (!left_out.empty()) script << "unset label 90\n";
}

// Curves, a panel a law, log-log, each in its method's style.
std::string plot_curves(const std::vector<AlongCurve>& curves, const CurveChart& words, ChartFormat format,
                        ResultFile& chart) {
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, 1500, 700);
    bool any = false;
    for (std::size_t m = 0; m < curves.size(); ++m) {
        script << "$along" << m << " << EOD\n";
        for (const Point& p : curves[m].points) script << p.x << ' ' << p.y << '\n';
        script << "EOD\n";
        if (!curves[m].noted.empty()) {
            script << "$noted" << m << " << EOD\n";
            for (const Point& p : curves[m].noted) script << p.x << ' ' << p.y << '\n';
            script << "EOD\n";
        }
        any = any || !curves[m].points.empty() || !curves[m].noted.empty();
    }
    if (!any) return "no error to draw: none is a finite number above 0";
    const std::string key = key_line(words.key_corner);
    write_chart_head(script, words.title, words.parameters, words.x_label, words.y_label, key);
    for (const Law law : panel_laws) write_curves_panel(script, curves, words, law, key);
    script << "unset multiplot\n";
    return render_with_gnuplot(script.str(), format, chart, words.title + ": " + words.parameters);
}

}  // namespace

std::string plot_along(const std::vector<AlongCurve>& curves, const Launch& launch, double step,
                       ChartFormat format, ResultFile& chart) {
    const std::string parameters = "step " + significant(step, 6) + ", " + job_words(launch);
    // The errors grow towards the upper right: the key takes the upper left.
    return plot_curves(curves,
                       {"Error along the flight, each integrator against its own law", parameters, "t (s)",
                        "distance from the reference at t (m)", "left top", true, false},
                       format, chart);
}

std::string plot_work(const std::vector<AlongCurve>& curves, const Launch& launch, ChartFormat format,
                      ResultFile& chart) {
    const std::string parameters = job_words(launch);
    // The errors fall from the upper left towards the lower right, and the
    // noted rows of the most precise methods lie low on the left: the key
    // takes the upper right, above the highest point.
    return plot_curves(
        curves,
        {"Work against precision, each integrator against its own law", parameters, "accelerations evaluated",
         "largest distance from the reference (m)", "right top", false, true, 3},
        format, chart);
}
