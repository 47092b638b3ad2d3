#pragma once

#include <string>
#include <vector>

#include "chart/gnuplot.h"
#include "plot/flight_for_chart.h"

// The gnuplot script of the four flights' chart: the flights as
// datablocks with their apex and landing marks, laid out so that both axes
// have the same scale where the flights' shape allows it, the key below.
// `flights` is in the method table's order; a flight without points is
// left out. Where the flight without resistance goes over three times as
// far as every other, the chart fits the others and the title says it runs
// off.
std::string flights_script(const std::vector<Flight>& flights, ChartFormat format, const std::string& title);
