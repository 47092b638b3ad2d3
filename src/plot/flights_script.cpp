#include "plot/flights_script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "domain/methods.h"

namespace {

// The chart's shape. The plot box has fixed margins in pixels (room for
// the title above, the tick labels at the left, the axes' names and the
// key below), and the data's ranges are set here, so that where the
// flight's shape allows it the box is sized to give both axes the same
// scale; a flight much flatter or steeper than that fills a box of a
// readable shape instead, and the title says the scales differ.
struct Layout {
    int width = 1200;
    int height = 800;
    int top_margin = 0;
    int bottom_margin = 0;
    bool same_scale = true;
    double x_low = 0, x_high = 1, y_low = -0.1, y_high = 1;
};

constexpr int left_margin = 80;
constexpr int right_margin = 30;
constexpr int title_line_height = 20;
constexpr int key_row_height = 22;
constexpr int box_width = 1200 - left_margin - right_margin;

// The extent of the flights that decide the ranges.
struct Extent {
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
};

Extent extent_of(const std::vector<Flight>& flights, const std::vector<bool>& fitted) {
    Extent e;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!fitted[k]) continue;
        for (const Point& p : flights[k].points) {
            e.x_low = std::fmin(e.x_low, p.x);
            e.x_high = std::fmax(e.x_high, p.x);
            e.y_low = std::fmin(e.y_low, p.y);
            e.y_high = std::fmax(e.y_high, p.y);
        }
    }
    return e;
}

// The ranges and the box for extent `e`; the title's margin is the
// caller's to add (set_title_lines), since the title says whether the
// scales differ.
Layout layout_for(const Extent& e, int key_rows) {
    // A little room around the flight, and some span where it has none.
    const double x_pad = e.x_high > e.x_low ? (e.x_high - e.x_low) * 0.02 : 0.5;
    const double y_pad = e.y_high > e.y_low ? (e.y_high - e.y_low) * 0.05 : 0.5;
    Layout layout;
    layout.bottom_margin = 62 + key_row_height * key_rows;
    layout.x_low = e.x_low - (e.x_low < 0 ? x_pad : 0);
    layout.x_high = e.x_high + x_pad;
    layout.y_low = e.y_low - y_pad;
    layout.y_high = e.y_high + y_pad;
    const double ratio = (layout.y_high - layout.y_low) / (layout.x_high - layout.x_low);
    double box_ratio = ratio;
    if (ratio < 0.25 || ratio > 1.1) {
        layout.same_scale = false;
        box_ratio = ratio < 0.25 ? 0.4 : 0.9;
    }
    layout.height = layout.bottom_margin + static_cast<int>(std::lround(box_width * box_ratio));
    return layout;
}

// Room above the box for a title of `lines` lines.
void set_title_lines(Layout& layout, int lines) {
    layout.top_margin = 15 + title_line_height * lines;
    layout.height += layout.top_margin;
}

// A title's lines, none longer than the chart shows: broken at blanks
// where it can be, anywhere in a word longer than a line.
std::vector<std::string> wrapped(const std::string& text, std::size_t longest) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (rest.size() > longest) {
        std::size_t cut = rest.rfind(' ', longest);
        if (cut == std::string::npos || cut == 0) cut = longest;
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest);
    return lines;
}

// Lines as one gnuplot string expression, each line quoted on its own.
std::string gnuplot_lines(const std::vector<std::string>& lines) {
    std::string expression;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        expression += (k == 0 ? "" : ".\"\\n\".") + gnuplot_string(lines[k]);
    }
    return expression;
}

// What the key says of method `k`: the method in words and its file.
std::string key_text(std::size_t k) {
    return std::string(methods[k].label) + ": \"" + methods[k].file + "\"";
}

// The chart's characters in a line, at the terminal's font.
constexpr std::size_t title_line_length = 110;

// What the chart shows and how: the flights drawn (`fitted`), those the
// ranges leave to run off, the marks, the box and the title's lines.
struct ChartPlan {
    std::vector<bool> fitted;
    std::vector<bool> off_the_chart;
    std::size_t drawn = 0;
    bool any_marks = false;
    std::size_t key_entries = 0;
    Layout layout;
    std::vector<std::string> title_lines;
};

// Which fitted flights run off: the flight without resistance where it
// goes over three times as far as every other, which would otherwise be
// lost in a corner.
std::vector<bool> off_the_chart_of(const std::vector<Flight>& flights, const std::vector<bool>& fitted,
                                   std::size_t drawn) {
    std::vector<bool> off_the_chart(flights.size(), false);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (methods[k].law != Law::none || !fitted[k] || drawn < 2) continue;
        std::vector<bool> others = fitted;
        others[k] = false;
        const Extent e = extent_of(flights, others);
        std::vector<bool> just_this(flights.size(), false);
        just_this[k] = true;
        const Extent alone = extent_of(flights, just_this);
        const double others_span = std::fmax(e.x_high - e.x_low, 0.0);
        if (others_span > 0 && alone.x_high - alone.x_low > 3 * others_span) off_the_chart[k] = true;
    }
    return off_the_chart;
}

ChartPlan plan_for(const std::vector<Flight>& flights, const std::string& title) {
    ChartPlan plan;
    plan.fitted.assign(flights.size(), false);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        plan.fitted[k] = !flights[k].points.empty();
        plan.drawn += plan.fitted[k] ? 1 : 0;
        plan.any_marks = plan.any_marks || (plan.fitted[k] && (flights[k].apex || flights[k].landing));
    }
    plan.off_the_chart = off_the_chart_of(flights, plan.fitted, plan.drawn);
    std::vector<bool> ranged = plan.fitted;
    for (std::size_t k = 0; k < flights.size(); ++k) ranged[k] = ranged[k] && !plan.off_the_chart[k];
    plan.key_entries = plan.drawn + (plan.any_marks ? 2 : 0);
    plan.layout = layout_for(extent_of(flights, ranged), static_cast<int>((plan.key_entries + 1) / 2));
    plan.title_lines = wrapped(title, title_line_length);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (plan.off_the_chart[k])
            plan.title_lines.push_back("(the curve \"" + std::string(methods[k].label) +
                                       "\" runs off the chart)");
    }
    if (!plan.layout.same_scale) plan.title_lines.emplace_back("(x and height to different scales)");
    set_title_lines(plan.layout, static_cast<int>(plan.title_lines.size()));
    return plan;
}

// Each drawn flight's points ($flightK) and its marks ($marksK: x, y and
// the point type, 9 the apex, 7 the landing).
void write_flight_blocks(std::ostream& script, const std::vector<Flight>& flights, const ChartPlan& plan) {
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!plan.fitted[k]) continue;
        script << "$flight" << k << " << EOD\n";
        for (const Point& p : flights[k].points) script << p.x << ' ' << p.y << '\n';
        script << "EOD\n";
        script << "$marks" << k << " << EOD\n";
        if (flights[k].apex) script << flights[k].apex->x << ' ' << flights[k].apex->y << " 9\n";
        if (flights[k].landing) script << *flights[k].landing << " 0 7\n";
        script << "EOD\n";
    }
}

// The title, the box's margins and ranges, the axes and the key.
void write_frame(std::ostream& script, const ChartPlan& plan) {
    const Layout& layout = plan.layout;
    const auto at_screen = [](int pixels, int of) { return static_cast<double>(pixels) / of; };
    script << "set title " << gnuplot_lines(plan.title_lines) << " noenhanced\n"
           << "set lmargin at screen " << at_screen(left_margin, layout.width) << '\n'
           << "set rmargin at screen " << at_screen(layout.width - right_margin, layout.width) << '\n'
           << "set tmargin at screen " << 1 - at_screen(layout.top_margin, layout.height) << '\n'
           << "set bmargin at screen " << at_screen(layout.bottom_margin, layout.height) << '\n'
           << "set xrange [" << layout.x_low << ':' << layout.x_high << "]\n"
           << "set yrange [" << layout.y_low << ':' << layout.y_high << "]\n"
           << "set xlabel 'x (m)' offset 0,0.5\n"
              "set ylabel 'height (m)' offset 1,0\n"
              "set xtics nomirror out\n"
              "set ytics nomirror out\n"
              "set grid\n"
              "set xzeroaxis linetype -1 linewidth 1.5\n"
           // The key in two columns below the box, so that the curves get
           // the chart's width.
           << "set key below center vertical maxrows " << (plan.key_entries + 1) / 2
           << " Left reverse samplen 3 spacing 1.2 width -8 noenhanced\n";
}

// The plot command: each flight in its method's style, then its marks.
void write_plot_command(std::ostream& script, const std::vector<Flight>& flights, const ChartPlan& plan) {
    script << "plot ";
    bool first = true;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!plan.fitted[k]) continue;
        script << (first ? "" : ", ") << "$flight" << k << " using 1:2 with ";
        if (flights[k].points.size() == 1) {
            script << "points pt 7 ps 1.5";  // one point: a line of it would not show
        } else {
            script << methods[k].chart_style;
            // Marks a few dozen points apart, whatever the file's length.
            if (methods[k].chart_marks)
                script << " pi " << std::max<std::size_t>(1, flights[k].points.size() / 12);
        }
        script << " lc " << k + 1 << " title " << gnuplot_string(key_text(k));
        first = false;
    }
    // The apex and landing marks in each curve's colour, the point type
    // from the data; the key names the two kinds once, in black.
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (plan.fitted[k])
            script << ", $marks" << k << " using 1:2:3 with points pt variable ps 1.6 lc " << k + 1
                   << " notitle";
    }
    if (plan.any_marks) {
        script << ", keyentry with points pt 9 ps 1.6 lc rgb 'black' title 'apex'"
                  ", keyentry with points pt 7 ps 1.6 lc rgb 'black' title 'landing'";
    }
    script << '\n';
}

}  // namespace

std::string flights_script(const std::vector<Flight>& flights, ChartFormat format, const std::string& title) {
    const ChartPlan plan = plan_for(flights, title);
    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, plan.layout.width, plan.layout.height);
    write_flight_blocks(script, flights, plan);
    write_frame(script, plan);
    write_plot_command(script, flights, plan);
    return script.str();
}
