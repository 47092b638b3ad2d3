#pragma once

// The four trajectory files, in run order: their names, the blanks between
// their columns, and the method each holds, in words.
struct TrajectoryFileKind {
    const char* name;
    const char* separator;
    const char* method;
    bool verlet;  // starts one step after launch instead of at it
};

inline constexpr TrajectoryFileKind trajectory_files[4] = {
    {"For method without resistance.txt", "    ", "exact without resistance", false},
    {"For method with resistance.txt", "    ", "exact, linear resistance", false},
    {"For method Verle 1.txt", "   ", "Verlet, quadratic resistance", true},
    {"For method Verle 2.txt", "   ", "Verlet, linear resistance", true},
};

inline constexpr int exact_linear_resistance = 1;
