/*
 * Walks one method's file and, for a judged method, its exact partner's in step, feeding each
 * point or pair into one running judgement that the report is filled from at the end.
 */
#include "compare/file_report.h"

#include <cerrno>

#include "domain/methods.h"
#include "reading/judged_flight.h"
#include "reading/trajectory_reader.h"
#include "text/figure_text.h"
#include "text/quoted_text.h"

FileReport report_on(std::size_t k, const TrajectoryDirectory& dir) {
    const auto path = [&dir](std::size_t file) { return file_path(dir, file); };
    const auto name = [&dir](std::size_t file) { return shown_file(dir, file); };
    FileReport report;
    TrajectoryReader reader;
    JudgedFlight judged = judged_flight(k);
    // The exact file's lines before the integrator's first instant (its
    // launch point) have no partner. The exact file's own errors are its
    // own row's to report.
    TrajectoryReader partner;
    std::string partner_error;
    Point partner_point{};
    bool paired = is_judged(k) && open_trajectory(partner, path(exact_partner_of(k)), "", partner_error);
    for (int skipped = 0; paired && skipped < partner_points_ahead(k); ++skipped)
        paired = read_point(partner, partner_point, partner_error);

    Point point{};
    if (open_trajectory(reader, path(k), name(k), report.error)) {
        while (read_point(reader, point, report.error)) {
            // Once the partner ends or fails, paired stays false and it is not read again, while
            // this file's points still count.
            paired = paired && read_point(partner, partner_point, partner_error);
            take_point(judged, point, paired ? &partner_point : nullptr);
        }
        if (report.error.empty() && judged.summary.points == 0) report.error = name(k) + ": no points";
    } else {
        report.absent = reader.open_error == ENOENT;
    }
    // Filled in after a failure too, perhaps from only part of the file, so callers check error
    // first.
    report.summary = summary_of(judged.summary);
    report.deviation = judged.deviation;
    report.pairs = judged.pairs;
    return report;
}

std::string report_number(const std::optional<double>& v, int digits) { return figure_or(v, digits, "-"); }
