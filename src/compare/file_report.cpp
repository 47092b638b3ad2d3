#include "compare/file_report.h"

#include <cerrno>

#include "common/figure_text.h"
#include "common/methods.h"
#include "common/quoted_text.h"
#include "reading/trajectory_reader.h"

FileReport report_on(std::size_t k, const TrajectoryDirectory& dir) {
    const auto path = [&dir](std::size_t file) { return file_path(dir, file); };
    const auto name = [&dir](std::size_t file) { return shown_file(dir, file); };
    const Method& method = methods[k];
    const std::size_t partner_file = exact_partner_of(k);
    FileReport report;
    TrajectoryReader reader;
    SummaryBuilder summary;
    summary.verlet = method.after_launch;
    // The exact file's lines before the integrator's first instant (its
    // launch point) have no partner. The exact file's own errors are its
    // own row's to report.
    TrajectoryReader partner;
    std::string partner_error;
    Point partner_point{};
    bool paired = !method.exact && partner_file < method_count &&
                  open_trajectory(partner, path(partner_file), "", partner_error);
    const int lines_ahead = paired && method.after_launch && !methods[partner_file].after_launch ? 1 : 0;
    for (int skipped = 0; paired && skipped < lines_ahead; ++skipped)
        paired = read_point(partner, partner_point, partner_error);

    Point point{};
    if (open_trajectory(reader, path(k), name(k), report.error)) {
        while (read_point(reader, point, report.error)) {
            add_to_summary(summary, point);
            paired = paired && read_point(partner, partner_point, partner_error);
            if (paired) {
                add_pair(report.deviation, point, partner_point);
                ++report.pairs;
            }
        }
        if (report.error.empty() && summary.points == 0) report.error = name(k) + ": no points";
    } else {
        report.absent = reader.open_error == ENOENT;
    }
    report.summary = summary_of(summary);
    return report;
}

std::string report_number(const std::optional<double>& v, int digits) { return figure_or(v, digits, "-"); }
