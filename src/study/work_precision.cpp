#include "study/work_precision.h"

#include <ctime>

#include "domain/flight.h"
#include "study/integrator_run.h"
#include "study/notes.h"
#include "study/stop_look.h"

namespace {

// The CPU time this thread has used, in seconds.
double thread_seconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One run to its first point below the ground (or the cap): the
// accelerations it took.
std::int64_t run_once(const Parameters& p, Variant v, std::int64_t max_points, double& sink,
                      const std::atomic<bool>* stop) {
    IntegratorRun<double> run = start_run<double>(p, v);
    stop_when(run, stop);
    StopLook stopping;
    stopping.watch(stop);
    (void)fly(
        RunAtSteps<double>{&run, p.step},
        [&sink, &stopping](const PointIn<double>& point, std::int64_t) {
            sink += point.x;  // kept, so that the run is not optimised away
            return !stopping.now();
        },
        max_points);
    return evaluations_of(run);
}

}  // namespace

std::vector<WorkPoint> work_precision(const Launch& launch, const std::vector<double>& steps,
                                      const std::vector<Variant>& methods, std::int64_t max_points,
                                      const std::function<bool()>& going_on, const std::atomic<bool>* stop) {
    constexpr double least_timed = 0.003;  // seconds of runs a figure is the mean of
    const auto keep_going = [&] {
        return (!going_on || going_on()) && !(stop != nullptr && stop->load(std::memory_order_relaxed));
    };
    std::vector<WorkPoint> points;
    for (const double step : steps) {
        if (!keep_going()) break;
        const StepFigures figures = study_step(launch, step, methods, 1e-14L, max_points, nullptr, stop);
        const Parameters p = parameters_at(launch, step);
        for (std::size_t m = 0; m < methods.size(); ++m) {
            WorkPoint w;
            w.method = methods[m];
            w.step = step;
            w.max_deviation = figures.methods[m].max_deviation;
            w.note = note_of(figures.methods[m]);
            w.deviation_noted = deviation_noted(figures.methods[m]);
            double sink = 0;
            const double start = thread_seconds();
            double spent = 0;
            int runs = 0;
            do {
                w.evaluations = run_once(p, methods[m], max_points, sink, stop);
                ++runs;
                spent = thread_seconds() - start;
            } while (spent < least_timed && runs < 100000 && keep_going());
            w.seconds = spent / runs;
            volatile double kept = sink;  // the runs' points used, so that they are not left out
            (void)kept;
            points.push_back(w);
        }
    }
    return points;
}
