#pragma once

#include <istream>
#include <optional>
#include <ostream>

#include "models/parameters.h"
#include "terminal/error_sink.h"

// Asks for the step, the angle in degrees, the weight, the resistance and
// the speed, asking again for a step or resistance of 1 or more, and
// returns the parameter set with the angle in radians. Prompts go to `out`,
// flushed as they are written; complaints about the typed text go to `errors`.
// Returns nothing when the input ends before the five numbers are read.
std::optional<Parameters> run_dialogue(std::istream& in, std::ostream& out, const ErrorSink& errors);
