/*
 * Flies each method of the table point by point, rounding every point to its written form before
 * it is drawn, summarised or judged, and separately writes a method's file in blocks. Methods are
 * compile-time indices into model_starts: index sequences instantiate the templates for each, and
 * a run-time index is matched against them. A judged flight draws its exact partner's points in
 * step with its own. Range differences come last, once all the summaries exist.
 */
#include "explorer/flights.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "domain/flight.h"
#include "drawing/thinned_points.h"
#include "formats/number_text.h"
#include "formats/trajectory_file.h"
#include "formats/written_value.h"
#include "models/models.h"
#include "reading/judged_flight.h"
#include "reading/trajectory_reader.h"

namespace {

// The exact method's file read beside an integrator's, line by line, as
// trajectory-compare reads it: its lines end with its own landing.
template <std::size_t P>
struct Partner {
    FlightSteps<decltype(std::get<P>(model_starts)(std::declval<const Parameters&>()))> steps;
    int digits;

    // False once the partner's flight has ended, with `written` left as it was.
    bool next(Point& written) {
        Point raw{};
        if (!steps.next(raw)) return false;
        written = as_written(raw, digits);
        return true;
    }
};

}  // namespace

namespace {

// The flight of method K in one pass: the callback rounds each point, offers it to the two
// thinners and hands it to the judge, so no full list of points is ever held. The figures are read
// off afterwards.
template <std::size_t K>
FlightReport report_flight(const Parameters& p, int digits, std::int64_t max_points, std::size_t drawn,
                           const std::atomic<bool>* stop) {
    const Method& method = methods[K];
    FlightReport r;
    r.method = &method;
    JudgedFlight judged_flight_here = judged_flight(K);
    // A reference into the judged flight: take_point below is what feeds it, and the summary and
    // landing time are read from it after the flight.
    SummaryBuilder& summary = judged_flight_here.summary;
    ThinnedPoints thinned, thinned_lines;  // thinned alike: the same points kept
    thinned.limit = thinned_lines.limit = drawn;
    constexpr bool judged = is_judged(K);
    // A method that is not judged stands as its own partner, only so that the Partner type below
    // has a valid index.
    constexpr std::size_t partner_index = judged ? exact_partner_of(K) : K;
    r.judged = judged;
    // Set up whether judged or not (a few doubles), read only where judged.
    Partner<partner_index> partner{{std::get<partner_index>(model_starts)(p), max_points}, digits};
    bool paired = judged;
    Point skipped{};
    // Drops the points the partner has ahead of this method's first, so that the pairs line up. A
    // partner that ends while being skipped leaves `paired` false, and nothing is compared.
    for (int k = 0; paired && k < partner_points_ahead(K); ++k) paired = partner.next(skipped);

    const FlightEnd end = fly(
        std::get<K>(model_starts)(p),
        [&](const Point& raw, std::int64_t n) {
            const Point w = as_written(raw, digits);
            // A point that is not finite is kept out of the drawing only; the judge below still
            // receives it. Both thinners are offered points under this one condition, which keeps
            // `points` and `lines` matched index by index.
            if (std::isfinite(w.x) && std::isfinite(w.y)) {
                offer_point(thinned, w);
                // The line number travels as the x of a point and is cast back after the flight; a
                // double holds whole numbers exactly up to 2^53.
                offer_point(thinned_lines, Point{static_cast<double>(n), 0});
            }
            Point exact{};
            // Once the partner has run out, `paired` stays false and the partner is not asked
            // again; the later points are judged with a null partner.
            if constexpr (judged) paired = paired && partner.next(exact);
            take_point(judged_flight_here, w, judged && paired ? &exact : nullptr);
            // False ends the flight. The flag is read only when n is a multiple of 65536, and
            // relaxed order is enough because no other data is passed through it.
            return n % stop_check_points != 0 || stop == nullptr || !stop->load(std::memory_order_relaxed);
        },
        max_points);
    r.count = end.points;
    r.cut = end.cut;
    r.points = kept_points(thinned);
    for (const Point& line : kept_points(thinned_lines)) r.lines.push_back(static_cast<std::int64_t>(line.x));
    r.summary = summary_of(summary);
    r.deviation = judged_flight_here.deviation;
    r.flight_time = landing_time(summary, r.count, method.after_launch, p.step);
    return r;
}

// The comma fold runs from left to right, so reports[k] is method k; report_flights relies on this
// to find partners.
template <std::size_t... K>
std::vector<FlightReport> report_all(std::index_sequence<K...>, const Parameters& p, int digits,
                                     std::int64_t max_points, std::size_t drawn,
                                     const std::atomic<bool>* stop) {
    std::vector<FlightReport> reports;
    (reports.push_back(report_flight<K>(p, digits, max_points, drawn, stop)), ...);
    return reports;
}

// Keeps the flight's state in `steps_` between calls, so each block resumes at the point after the
// last one written.
template <std::size_t K>
class BlocksOf : public FileBlocks {
public:
    BlocksOf(const Parameters& p, int digits, std::int64_t max_points)
        : steps_{std::get<K>(model_starts)(p), max_points}, form_(line_form(methods[K].separator, digits)) {}

    // The flight's points as fly() hands them to the program's writer: each
    // written, the last the first below the ground or at the cap.
    std::string_view next() override {
        char* out = block_.data();
        char* const full = block_.data() + download_block;
        // The room is tested before a point is taken; the other way round, a point drawn with the
        // block full would be lost from the file. A line may still start at exactly `full`, 32768
        // bytes in, which is why the buffer has max_line_text more.
        Point point{};
        while (out <= full && steps_.next(point)) out = write_line(out, form_, point.x, point.y);
        return {block_.data(), static_cast<std::size_t>(out - block_.data())};
    }

private:
    FlightSteps<decltype(std::get<K>(model_starts)(std::declval<const Parameters&>()))> steps_;
    const LineForm form_;
    // What one reader holds however slowly it reads: a block and a line.
    std::array<char, download_block + max_line_text> block_{};
};

// Turns the run-time `k` into a template argument: the fold stops at the first K equal to it, and
// with no match the pointer stays null.
template <std::size_t... K>
std::unique_ptr<FileBlocks> blocks_k(std::index_sequence<K...>, std::size_t k, const Parameters& p,
                                     int digits, std::int64_t max_points) {
    std::unique_ptr<FileBlocks> blocks;
    (void)((k == K && ((blocks = std::make_unique<BlocksOf<K>>(p, digits, max_points)), true)) || ...);
    return blocks;
}

}  // namespace

std::vector<FlightReport> report_flights(const Parameters& p, int exponent_digits, std::int64_t max_points,
                                         std::size_t drawn_points, const std::atomic<bool>* stop) {
    std::vector<FlightReport> reports = report_all(std::make_index_sequence<method_count>(), p,
                                                   exponent_digits, max_points, drawn_points, stop);
    // The range difference, as the report takes it: the integrator's range
    // less its exact partner's.
    for (std::size_t k = 0; k < reports.size(); ++k) {
        // A pass of its own, since it needs the partner's finished summary wherever that stands in
        // the table.
        if (reports[k].judged)
            reports[k].range_difference =
                range_difference(reports[k].summary, reports[exact_partner_of(k)].summary);
    }
    return reports;
}

std::unique_ptr<FileBlocks> file_blocks(const Parameters& p, std::size_t k, int exponent_digits,
                                        std::int64_t max_points) {
    return blocks_k(std::make_index_sequence<method_count>(), k, p, exponent_digits, max_points);
}

// The method_count returned for an unknown name matches no K in blocks_k, so file_blocks answers
// it with null.
std::size_t method_of_file(const std::string& file) {
    for (std::size_t k = 0; k < method_count; ++k) {
        if (file == methods[k].file) return k;
    }
    return method_count;
}
