#pragma once

#include <string>
#include <vector>

#include "chart/gnuplot.h"
#include "models/parameters.h"
#include "output/result_file.h"
#include "study/study.h"

// The study's log-log chart: each method's deviation against the step,
// with the slope-1 and slope-2 guides, drawn into `chart` (open since
// before the work began). Returns an error message, empty on success.
std::string plot_convergence(const std::vector<StepFigures>& all, const Launch& launch, ChartFormat format,
                             ResultFile& chart);

// One method's error along the flight: points (t, e), thinned; on the
// work chart, its points (evaluations, max deviation) whose rows the
// study's note covers apart, in `noted`.
struct AlongCurve {
    Variant variant;
    std::vector<Point> points;
    std::vector<Point> noted = {};
};

// The chart of --along: each method's error against t, log-log, with
// guides of slope 1 and 2 (an error that grows like t, like t^2).
std::string plot_along(const std::vector<AlongCurve>& curves, const Launch& launch, double step,
                       ChartFormat format, ResultFile& chart);

// The chart of --work: each method's largest distance from the reference
// against the accelerations it evaluated, log-log, a point a step; the
// points of noted rows hollow and unjoined, and under the chart the
// methods it has no point of at all.
std::string plot_work(const std::vector<AlongCurve>& curves, const Launch& launch, ChartFormat format,
                      ResultFile& chart);
