#pragma once

#include <string>
#include <vector>

#include "chart/gnuplot.h"
#include "output/result_file.h"
#include "study/study.h"

// The study's log-log chart: each method's deviation against the step,
// with the slope-1 and slope-2 guides, drawn into `chart` (open since
// before the work began). Returns an error message, empty on success.
std::string plot(const std::vector<StepFigures>& all, const Launch& launch, ChartFormat format,
                 ResultFile& chart);
