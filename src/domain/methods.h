#pragma once

#include <cstddef>
#include <iterator>
#include <tuple>

#include "models/models.h"

// The four methods, in run order: everything the program and the tools
// need to know of each. Every count of the methods and every index into
// them comes from this table; adding a method is one row here and its
// model in models/models.h.

// The resistance law a method follows.
enum class Law : unsigned char { none, linear, quadratic };

// A law's name on a command line.
constexpr const char* law_name(Law law) {
    return law == Law::none ? "none" : law == Law::linear ? "linear" : "quadratic";
}

struct Method {
    const char* name;         // one word for it, as the study names its integrators
    const char* file;         // the file the program writes, in the current directory
    const char* separator;    // between the two columns of its lines
    const char* label;        // the method, in words
    const char* short_label;  // the same, short enough for an 80-column table
    // How the chart draws it: gnuplot's "with" clause, and (chart_marks)
    // whether a few dozen of its points are marked (the integrators,
    // dashed over their exact partner, so that curves that coincide still
    // both show).
    const char* chart_style;
    Law law;
    bool exact;         // a closed form: the law's exact solution at each instant
    bool after_launch;  // its first point stands one step after the launch, not at it
    bool chart_marks;
};

inline constexpr Method methods[] = {
    {"exact-none", "For method without resistance.txt", "    ", "exact without resistance",
     "exact, no resistance", "lines lw 2.5", Law::none, true, false, false},
    {"exact-linear", "For method with resistance.txt", "    ", "exact, linear resistance", "exact, linear",
     "lines lw 2.5 dt (16,4)", Law::linear, true, false, false},
    {"verlet-quadratic", "For method Verle 1.txt", "   ", "Verlet, quadratic resistance", "Verlet, quadratic",
     "linespoints lw 2 dt (8,6) pt 6", Law::quadratic, false, true, true},
    {"verlet-linear", "For method Verle 2.txt", "   ", "Verlet, linear resistance", "Verlet, linear",
     "linespoints lw 2 dt (3,4) pt 4", Law::linear, false, true, true},
};

inline constexpr std::size_t method_count = std::size(methods);

static_assert(std::tuple_size_v<decltype(model_starts)> == method_count, "one model a method");

// The closed form a method is judged against: the exact method of its law
// (not itself); method_count where there is none.
constexpr std::size_t exact_partner_of(std::size_t k) {
    for (std::size_t e = 0; e < method_count; ++e) {
        if (e != k && methods[e].exact && methods[e].law == methods[k].law) return e;
    }
    return method_count;
}
