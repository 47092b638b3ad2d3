#pragma once

#include <tuple>

#include "models/closed_form.h"
#include "models/verlet.h"

// Each method's model, in the order of the method table
// (domain/methods.h, above this floor, which holds the two to one model a
// method): how it is set up from the parameter set. Each start returns the
// model's own point source, whose next_point yields the method's points
// one at a time.
inline constexpr auto model_starts = std::make_tuple(start_no_resistance, start_linear_resistance,
                                                     start_quadratic_verlet, start_linear_verlet);
