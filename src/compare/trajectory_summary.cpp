#include "compare/trajectory_summary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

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
    return *p == '\0' || blank(*p);
}

std::string at_line(const std::string& name, std::size_t number, const char* what, const std::string& line) {
    std::string message = name;
    message += ':';
    message += std::to_string(number);
    message += ": ";
    message += what;
    message += " \"";
    message += line;
    message += '"';
    return message;
}

}  // namespace

bool read_trajectory(const std::string& path, const std::string& name, std::vector<Point>& points,
                     std::string& error) {
    points.clear();
    std::ifstream in(path);
    if (!in) {
        error = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        const char* p = line.c_str();
        Point point{};
        if (!parse_number(p, point.x) || !parse_number(p, point.y)) {
            error = at_line(name, number, "expected two numbers, found", line);
            return false;
        }
        while (blank(*p)) ++p;
        if (*p != '\0') {
            error = at_line(name, number, "more than two numbers in", line);
            return false;
        }
        points.push_back(point);
    }
    if (in.bad()) {
        error = name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (points.empty()) {
        error = name + ": no points";
        return false;
    }
    return true;
}

TrajectorySummary summarize(const std::vector<Point>& points, bool verlet) {
    TrajectorySummary s;
    s.points = points.size();
    s.flight_steps = verlet ? points.size() : points.size() - 1;
    for (const Point& p : points) {
        if (std::isfinite(p.y) && (!s.apex || p.y > *s.apex)) s.apex = p.y;
    }
    const Point last = points.back();
    const Point before = points.size() >= 2 ? points[points.size() - 2] : Point{0, 0};
    const bool has_before = points.size() >= 2 || verlet;  // a Verlet flight starts at (0, 0)
    if (has_before && last.y < 0 && before.y >= 0 && std::isfinite(last.x) && std::isfinite(before.x)) {
        s.range = before.x + (last.x - before.x) * (before.y / (before.y - last.y));
    }
    return s;
}

std::optional<double> largest_deviation(const std::vector<Point>& verlet, const std::vector<Point>& exact) {
    std::optional<double> largest;
    for (std::size_t k = 0; k < verlet.size() && k + 1 < exact.size(); ++k) {
        const double d = std::hypot(verlet[k].x - exact[k + 1].x, verlet[k].y - exact[k + 1].y);
        if (std::isfinite(d) && (!largest || d > *largest)) largest = d;
    }
    return largest;
}
