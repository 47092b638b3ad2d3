// Where the time of each run goes, and the one-thread floor it sets: each
// of the four runs of one job timed as its arithmetic alone (the model's
// points, nothing written), its text alone (the lines of points computed
// beforehand, formed in the file buffer and never handed on), handing its
// text to the kernel (the run's bytes written to a file in 256 KiB blocks),
// and the run as the program does it (into a trajectory file, closed and
// put in place). A run's floor is the larger of its arithmetic and its
// text, as if the two overlapped perfectly, plus handing the text on.
//
//   run_parts [--dir DIR] [--reps N] [STEP ANGLE WEIGHT RESISTANCE SPEED]
//
// Medians of N repetitions (default 5), in milliseconds; the files go to
// DIR (default ${TMPDIR:-/tmp}) and are removed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "domain/methods.h"
#include "frontend/run_sequence.h"
#include "models/closed_form.h"
#include "models/kernels.h"
#include "models/models.h"
#include "models/verlet.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The model's points with the program's stopping rule.
template <class Source>
std::vector<Point> points_of(Source source) {
    std::vector<Point> points;
    double y = 0;
    while (y >= 0 && y < std::numeric_limits<double>::infinity() &&
           static_cast<std::int64_t>(points.size()) < max_points_per_run) {
        points.push_back(next_point(source));
        y = points.back().y;
    }
    return points;
}

template <class Source>
double arithmetic_alone(Source source) {
    const auto start = Clock::now();
    double y = 0, sum = 0;
    std::int64_t n = 0;
    while (y >= 0 && y < std::numeric_limits<double>::infinity() && n < max_points_per_run) {
        const Point p = next_point(source);
        sum += p.x;
        y = p.y;
        ++n;
    }
    const double ms = milliseconds_since(start);
    volatile double sink = sum;  // keeps the points from being optimised away
    (void)sink;
    return ms;
}

double text_alone(const std::vector<Point>& points, TrajectoryFile& file) {
    const auto start = Clock::now();
    char* out = file.buffer;
    for (const Point& p : points) {
        if (out > file.buffer + sizeof file.buffer - max_line_text) out = file.buffer;
        out = write_line(out, file.form, p.x, p.y);
    }
    const double ms = milliseconds_since(start);
    volatile char sink = file.buffer[0];
    (void)sink;
    return ms;
}

// The bytes of the run's text, written in blocks of the file buffer's size.
double handing_on(std::size_t bytes, const std::string& path) {
    std::vector<char> block(sizeof(TrajectoryFile::buffer), '7');
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        left -= n;
    }
    if (::close(fd) != 0) std::exit(1);
    const double ms = milliseconds_since(start);
    (void)::unlink(path.c_str());
    return ms;
}

template <class Source>
double run_as_is(Source source, const Method& kind, int digits, const std::string& path, std::size_t& bytes) {
    auto file = std::make_unique<TrajectoryFile>();
    std::ostringstream err;
    const auto start = Clock::now();
    open_trajectory_file(*file, path.c_str(), kind.separator, digits);
    run_trajectory(source, *file, ErrorSink{"trajectory", &err});
    const bool written = close_trajectory_file(*file) && replace_trajectory_file(*file);
    const double ms = milliseconds_since(start);
    if (!written) {
        (void)std::fprintf(stderr, "run_parts: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    bytes = file->result.written;
    (void)::unlink(path.c_str());
    return ms;
}

struct Figures {
    double arithmetic, text, handing, as_is;
};

template <class Source>
Figures time_run(Source source, const Method& kind, int digits, const std::string& dir, int reps) {
    const std::vector<Point> points = points_of(source);
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, "/dev/null", kind.separator, digits);
    std::vector<double> arithmetic, text, handing, as_is;
    const std::string path = dir + "/run_parts.txt";
    for (int r = 0; r < reps; ++r) {
        std::size_t bytes = 0;
        arithmetic.push_back(arithmetic_alone(source));
        text.push_back(text_alone(points, *file));
        as_is.push_back(run_as_is(source, kind, digits, path, bytes));
        handing.push_back(handing_on(bytes, path));
    }
    (void)close_trajectory_file(*file);
    return {median(arithmetic), median(text), median(handing), median(as_is)};
}

}  // namespace

// Each method's run in the table's order.
template <std::size_t... K>
void time_runs(std::index_sequence<K...>, const Parameters& p, int digits, const std::string& dir, int reps,
               Figures* runs) {
    ((runs[K] = with_fastest_source(
          std::get<K>(model_starts)(p),
          [&](const auto& source) { return time_run(source, methods[K], digits, dir, reps); })),
     ...);
}

int main(int argc, char** argv) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    int reps = 5;
    std::vector<double> job = {1e-6, 45, 1, 0.1, 10};
    std::vector<double> typed;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--dir") == 0 && k + 1 < argc) {
            dir = argv[++k];
        } else if (std::strcmp(argv[k], "--reps") == 0 && k + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++k]));
        } else {
            typed.push_back(std::strtod(argv[k], nullptr));
        }
    }
    if (typed.size() == 5) job = typed;
    const Parameters p = typed_parameters(job[0], job[1], job[2], job[3], job[4]);
    const int digits = exponent_digits_from_environment();
    Figures runs[method_count];
    time_runs(std::make_index_sequence<method_count>(), p, digits, dir, reps, runs);
    std::printf("per run, ms (medians of %d)     arithmetic   text  handing on   floor   as is\n", reps);
    double floor = 0, as_is = 0;
    for (std::size_t k = 0; k < method_count; ++k) {
        const Figures& f = runs[k];
        const double run_floor = std::max(f.arithmetic, f.text) + f.handing;
        floor += run_floor;
        as_is += f.as_is;
        std::printf("  %-34s %7.1f %7.1f %9.1f %8.1f %7.1f\n", methods[k].file, f.arithmetic, f.text,
                    f.handing, run_floor, f.as_is);
    }
    std::printf("  %-34s %7s %7s %9s %8.1f %7.1f\n", "four runs", "", "", "", floor, as_is);
    return 0;
}
