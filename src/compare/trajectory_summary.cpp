/*
 * Turns a trajectory file's text into points and folds them into a summary. After open_trajectory,
 * read_point is called until it returns false; error then tells a fault from the end of the file,
 * so it must be empty beforehand. Points go to add_point in file order, since finish takes the
 * range from the last two.
 */
#include "compare/trajectory_summary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One number at `p`, then at least one blank or the end; advances `p`.
bool parse_number(const char*& p, double& value) {
    while (blank(*p)) ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    value = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    // Refuses a number with text stuck to it: "1.5x" stops strtod at the x.
    return *p == '\0' || blank(*p);
}

std::string at_line(const TrajectoryReader& r, const char* what) {
    std::string message = r.name;
    message += ':';
    message += std::to_string(r.line_number);
    message += ": ";
    message += what;
    message += " \"";
    message += r.line;
    message += '"';
    return message;
}

}  // namespace

bool open_trajectory(TrajectoryReader& reader, const std::string& path, const std::string& name,
                     std::string& error) {
    reader.name = name;
    reader.line_number = 0;
    // Cleared so that an older failure's value is not reported as this one's.
    errno = 0;
    reader.in.open(path);
    if (!reader.in) {
        error = name + ": cannot open: " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool read_point(TrajectoryReader& reader, Point& point, std::string& error) {
    if (!std::getline(reader.in, reader.line)) {
        if (reader.in.bad()) error = reader.name + ": cannot read";
        return false;
    }
    ++reader.line_number;
    const char* p = reader.line.c_str();
    if (!parse_number(p, point.x) || !parse_number(p, point.y)) {
        error = at_line(reader, "expected two numbers, found");
        return false;
    }
    while (blank(*p)) ++p;
    if (*p != '\0') {
        error = at_line(reader, "more than two numbers in");
        return false;
    }
    return true;
}

void add_point(SummaryBuilder& b, Point p) {
    if (std::isfinite(p.y) && (!b.apex || p.y > *b.apex)) b.apex = p.y;
    b.before = b.last;  // a Verlet flight's first point follows the launch point (0, 0)
    b.last = p;
    ++b.points;
}

TrajectorySummary finish(const SummaryBuilder& b) {
    TrajectorySummary s;
    s.points = b.points;
    // Ten lines are 10 steps in a Verlet file but 9 in an exact one, whose first line is the
    // launch.
    s.flight_steps = b.verlet ? b.points : b.points - 1;
    s.apex = b.apex;
    const bool has_before = b.points >= 2 || (b.verlet && b.points == 1);
    if (has_before && b.last.y < 0 && b.before.y >= 0 && std::isfinite(b.last.x) &&
        std::isfinite(b.before.x)) {
        // The signs tested above keep the divisor positive. From (4, 1) to (6, -1) the range is 4
        // + 2 * (1 / 2) = 5.
        s.range = b.before.x + (b.last.x - b.before.x) * (b.before.y / (b.before.y - b.last.y));
    }
    return s;
}

void add_pair(std::optional<double>& largest, Point verlet, Point exact) {
    const double d = std::hypot(verlet.x - exact.x, verlet.y - exact.y);
    // A distance that is not finite is passed over, so largest stays empty until a finite one
    // comes.
    if (std::isfinite(d) && (!largest || d > *largest)) largest = d;
}
