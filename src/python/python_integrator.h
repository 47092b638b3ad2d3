#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "study/integrators.h"

// A student's step function, a Python callable step(state, h,
// acceleration) that returns the state one step of h later, as an own
// integrator of the study. `state` is a numpy array (x, y, vx, vy) and
// `acceleration(vx, vy)` gives the law's (ax, ay), one evaluation a call:
// in float64 for the run in the program's doubles, in numpy's longdouble
// for the run without their roundings (a step written with numpy's
// arithmetic keeps the wider type; one that goes through Python floats
// makes the two runs alike, and rounding is then never noted).
//
// The study's runs call it from their threads, each holding the GIL for
// its call. The first error (an exception of the step, a state that is no
// four numbers, a NaN from a finite state) ends every run that follows,
// and is raised by `raise_if_failed` once the study is back.
class PythonIntegrator {
public:
    PythonIntegrator(pybind11::object step, const std::string& name, double order);
    const OwnIntegrator& own() const { return own_; }
    bool failed() const;
    void raise_if_failed();  // with the GIL held

private:
    struct Shared {
        pybind11::object step;
        mutable std::mutex mutex;
        std::optional<pybind11::error_already_set> error;
    };
    std::shared_ptr<Shared> shared_;
    OwnIntegrator own_;
};

// The classes of the acceleration handed to a step, in module `m`.
void register_python_integrator(pybind11::module_& m);
