#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

// The one way a figure is written for a reader, in every tool: `digits`
// significant digits as printf's %g writes them (a stream at that
// precision writes the same), an infinity or NaN as %g has it.
inline std::string significant(double v, int digits) {
    char text[40];
    (void)std::snprintf(text, sizeof text, "%.*g", digits, v);  // always fits
    return text;
}

// A figure that may be missing: `none` in its place.
inline std::string figure_or(const std::optional<double>& v, int digits, const char* none) {
    return v ? significant(*v, digits) : none;
}

// A figure of the study's, whose missing ones are NaN: empty then.
inline std::string figure_text(double v, int digits) { return std::isnan(v) ? "" : significant(v, digits); }
