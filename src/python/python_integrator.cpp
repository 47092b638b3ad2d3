/*
 * Lets a Python callable serve as an integrator in runs that execute on C++ threads without the
 * GIL. For each step the state is copied into a numpy array, the callable is run with the GIL
 * held, and the four numbers it returns are checked and written back. One generic body does this
 * for both double and long double. The first error is kept in state shared by all copies of the
 * step; from then on steps yield NaN without entering Python, until raise_if_failed hands the
 * error to the caller. The acceleration classes must be registered before the first step.
 */
#include "python/python_integrator.h"

#include <cmath>
#include <limits>
#include <utility>

#include <pybind11/numpy.h>

namespace py = pybind11;

namespace {

// The law's acceleration handed to a step: valid during that step alone
// (it points into the run), counting its calls.
template <class Real>
struct AccelerationOfStep {
    const Pull<Real>* pull;  // which counts the evaluations
};

// Sets the Python error and throws it as a C++ exception. Raised while a step's result is taken,
// it is caught and stored by the step; raised in accelerate, it reaches the Python code that
// called.
[[noreturn]] void fail(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// A number the step gave, as `Real`: a longdouble is taken whole.
template <class Real>
Real real_of(const py::handle& v, const char* what) {
    try {
        if constexpr (std::is_same_v<Real, long double>) {
            // The conversion goes through a numpy array because a cast to double would drop the
            // extra digits. A scalar gives an array of no dimensions; a list such as [1.0] has one
            // and is refused.
            const auto wide = py::array_t<long double, py::array::forcecast>::ensure(v);
            if (!wide || wide.ndim() != 0) fail(PyExc_TypeError, std::string(what) + " must be a number");
            return *wide.data();
        } else {
            return v.cast<double>();
        }
    } catch (const py::cast_error&) {
        fail(PyExc_TypeError, std::string(what) + " must be a number");
    }
}

// A Python float holds a double, so a long double travels as numpy's own scalar to keep its width.
template <class Real>
py::object number_of(Real v) {
    if constexpr (std::is_same_v<Real, long double>) {
        py::array_t<long double> a(std::vector<py::ssize_t>{});
        *a.mutable_data() = v;
        return a[py::tuple()];  // the array's element: a numpy longdouble
    } else {
        return py::float_(v);
    }
}

// A fresh copy for each step, so the callable may change or keep the array without altering the
// run's state.
template <class Real>
py::array_t<Real> state_array(const Body<Real>& b) {
    py::array_t<Real> a(4);
    Real* d = a.mutable_data();
    d[0] = b.x;
    d[1] = b.y;
    d[2] = b.vx;
    d[3] = b.vy;
    return a;
}

template <class Real>
void take_state(Body<Real>& b, const py::object& result, const std::string& name) {
    py::array_t<Real, py::array::forcecast> a;
    try {
        // Lists, tuples and integer arrays are accepted as well, converted to Real; what cannot be
        // converted leaves `a` empty for the test below.
        a = py::array_t<Real, py::array::forcecast>::ensure(result);
    } catch (const py::error_already_set&) {
    }
    if (!a || a.ndim() != 1 || a.shape(0) != 4) {
        PyErr_Clear();
        fail(PyExc_ValueError, "the step function " + name +
                                   " must return the state (x, y, vx, vy), four numbers; it returned " +
                                   py::repr(result).cast<std::string>());
    }
    const Real* d = a.data();
    // NaN counts as the step function's fault only if the state it started from was finite. An
    // infinite result is let through, and so is NaN that follows from a state already gone.
    const bool finite_before =
        std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.vx) && std::isfinite(b.vy);
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(d[k]) && finite_before) {
            fail(PyExc_ValueError,
                 "the step function " + name + " returned NaN from the finite state (" +
                     py::repr(py::float_(static_cast<double>(b.x))).cast<std::string>() + ", " +
                     py::repr(py::float_(static_cast<double>(b.y))).cast<std::string>() + ", " +
                     py::repr(py::float_(static_cast<double>(b.vx))).cast<std::string>() + ", " +
                     py::repr(py::float_(static_cast<double>(b.vy))).cast<std::string>() + ")");
        }
    }
    b = {d[0], d[1], d[2], d[3]};
}

}  // namespace

PythonIntegrator::PythonIntegrator(py::object step, const std::string& name, double order)
    : shared_(std::make_shared<Shared>()) {
    shared_->step = std::move(step);
    own_.row = {nullptr, "a step function of your own", order, no_limit, Stepping::own, nullptr, nullptr,
                own_look};
    own_.law_names[0] = name + "-quadratic";
    own_.law_names[1] = name + "-linear";
    const auto call = [shared = shared_, name](auto& body, const auto& pull, auto h) {
        using Real = std::decay_t<decltype(h)>;
        const Real nan = std::numeric_limits<Real>::quiet_NaN();
        {
            // The mutex is let go before the GIL is asked for. The catch below takes them the
            // other way round, GIL first, so holding both here could deadlock two threads.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->error) {
                body = {nan, nan, nan, nan};
                return;
            }
        }
        py::gil_scoped_acquire gil;
        auto* of_step = new AccelerationOfStep<Real>{&pull};
        // Python owns the object from here on, and the callable may keep it beyond the step. The
        // local reference keeps it alive until `pull` has been cleared.
        py::object acceleration = py::cast(of_step, py::return_value_policy::take_ownership);
        try {
            const py::object result = shared->step(state_array(body), number_of(h), acceleration);
            of_step->pull = nullptr;  // a later call is an error, not a read of a run gone
            take_state(body, result, name);
        } catch (py::error_already_set& e) {
            of_step->pull = nullptr;
            const std::lock_guard<std::mutex> lock(shared->mutex);
            // Several threads may fail in turn; the first error stays, as later ones may merely
            // follow from it.
            if (!shared->error) shared->error = e;
            body = {nan, nan, nan, nan};
        }
    };
    own_.step = [call](Body<double>& b, const Pull<double>& pull, double h) { call(b, pull, h); };
    own_.wide_step = [call](Body<long double>& b, const Pull<long double>& pull, long double h) {
        call(b, pull, h);
    };
}

// Asked by the runs without the GIL, so it looks only at whether an error is there and touches no
// Python object.
bool PythonIntegrator::failed() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->error.has_value();
}

void PythonIntegrator::raise_if_failed() {
    std::optional<py::error_already_set> error;
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        // Takes the error out, so it is raised once and failed() is false again afterwards. The
        // mutex is free before the throw.
        error.swap(shared_->error);
    }
    if (error) throw *error;
}

template <class Real>
static py::tuple accelerate(AccelerationOfStep<Real>& a, const py::handle& vx, const py::handle& vy) {
    if (a.pull == nullptr)
        fail(PyExc_RuntimeError, "acceleration is valid only during the step it was given to");
    const Rate<Real> rate = acceleration(*a.pull, real_of<Real>(vx, "vx"), real_of<Real>(vy, "vy"));
    return py::make_tuple(number_of(rate.ax), number_of(rate.ay));
}

void register_python_integrator(py::module_& m) {
    // Two classes, because the pull's number type differs; the step's cast picks the one for its
    // own Real.
    py::class_<AccelerationOfStep<double>>(
        m, "Acceleration",
        "The law's acceleration (ax, ay) in m/s^2 at the velocity (vx, vy) in "
        "m/s: gravity and the resistance over the weight.")
        .def("__call__", &accelerate<double>, py::arg("vx"), py::arg("vy"));
    py::class_<AccelerationOfStep<long double>>(m, "WideAcceleration",
                                                "The law's acceleration in numpy's longdouble, for the run "
                                                "without the roundings to float64.")
        .def("__call__", &accelerate<long double>, py::arg("vx"), py::arg("vy"));
}
