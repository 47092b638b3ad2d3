#pragma once

#include <string>

#include "domain/methods.h"
#include "reading/trajectory_directory.h"

// plot-trajectories' command line.

inline constexpr const char* plot_program = "plot-trajectories";

// What a command line asks plot-trajectories to draw, and where.
struct PlotRequest {
    bool svg = false;
    std::string output;
    std::string title;  // empty: the default, naming the directory
    bool drawn[method_count];
    TrajectoryDirectory dir;
};

// Reads the command line; --help, --version and misuse exit.
PlotRequest read_plot_command_line(int argc, char** argv);
