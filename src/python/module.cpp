// The Python module's native part, trajectory._trajectory: the program's
// flights, files and study, reached through the engines the program and
// its tools use. The Python package around it (python/trajectory) makes
// the tables and charts a notebook expects.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "domain/flight.h"
#include "domain/job.h"
#include "domain/methods.h"
#include "frontend/run_sequence.h"
#include "python/flight_arrays.h"
#include "python/python_integrator.h"
#include "study/figure_columns.h"
#include "study/fit.h"
#include "study/richardson.h"
#include "study/study.h"
#include "study/work_precision.h"
#include "text/figure_text.h"

namespace py = pybind11;

namespace {

// A column handed to numpy as it is: the array's memory is the column's,
// freed with the array.
py::array_t<double> array_of(Column&& column) {
    // The block is made so that release() has memory to hand over and the array a real pointer,
    // even at size 0.
    if (column.room == 0) make_room(column, 1);  // an empty column too has its block
    const auto size = static_cast<py::ssize_t>(column.size);
    // Size and room are read before release() takes the pointer out of the column. free_column
    // needs the room as well as the pointer, while a capsule carries one pointer, hence the pair
    // on the heap.
    const std::size_t room = column.room;
    double* values = column.release();
    auto* freed = new std::pair<double*, std::size_t>(values, room);
    const py::capsule owner(freed, [](void* v) {
        auto* block = static_cast<std::pair<double*, std::size_t>*>(v);
        free_column(block->first, block->second);
        delete block;
    });
    // Given an owner, numpy wraps the memory without copying and holds a reference to the capsule,
    // whose destructor frees the block once no array uses it.
    return py::array_t<double>(size, values, owner);
}

// A vector handed to numpy as it is: the array's memory is the vector's,
// kept alive by the array.
py::array_t<double> array_of(std::vector<double>&& values) {
    // The vector itself moves to the heap, so its data stays at one address after this function
    // returns. The move copies no elements, and the capsule deletes the vector with the array.
    auto* kept = new std::vector<double>(std::move(values));
    const py::capsule owner(kept, [](void* v) { delete static_cast<std::vector<double>*>(v); });
    return py::array_t<double>(static_cast<py::ssize_t>(kept->size()), kept->data(), owner);
}

// An absent figure becomes None, so a caller cannot mistake it for a zero or a NaN that was
// computed.
py::object number_or_none(const std::optional<double>& v) {
    return v ? py::object(py::float_(*v)) : py::none();
}

// A look's three fields, in `d`.
void put_look(py::dict& d, const CurveLook& look) {
    d["colour"] = look.colour;
    d["dash"] = look.dash;
    d["marker"] = look.marker;
}

// A method's fields from the method table, in `d`.
void put_method(py::dict& d, const Method& m) {
    // The key `name` holds the method's file and `method` its name. flights and method_table both
    // fill their rows here, so the keys agree between them.
    d["name"] = m.file;
    d["method"] = m.name;
    d["label"] = m.label;
    d["law"] = law_name(m.law);
    d["exact"] = m.exact;
    d["after_launch"] = m.after_launch;
}

// Raises ValueError with the two texts joined by a blank. It does not return, so the callers need
// no branch for what follows a refusal.
[[noreturn]] void refuse(const std::string& what, const char* fault) {
    throw py::value_error(what + " " + fault);
}

// A number that breaks the job's rules, named as the dialogue names it.
[[noreturn]] void refuse(const JobFault& fault) { refuse(field_words(fault.field), fault.rule); }

// Catches NaN and both infinities under the argument's own name, before any rule compares the
// value.
void judge_finite(double v, const char* what) {
    if (!std::isfinite(v)) throw py::value_error(std::string("the ") + what + " must be a finite number");
}

// The five numbers by the program's rules, in the dialogue's words.
Parameters judged_job(double step, double angle, double weight, double resistance, double speed) {
    // The checks run in the order of the arguments, so the first bad one is reported: with a NaN
    // step and an infinite angle, the message is about the step.
    judge_finite(step, "step");
    judge_finite(angle, "angle");
    judge_finite(weight, "weight");
    judge_finite(resistance, "resistance");
    judge_finite(speed, "speed");
    // The braces fill Job and its launch by position: angle, weight, resistance, speed. A
    // reordering of those members would swap numbers silently, as all are doubles.
    const Job job{step, {angle, weight, resistance, speed}};
    if (const auto fault = validate(job, JobRules::flights)) refuse(*fault);
    return parameters_of(job);
}

// The study's counterpart of judged_job. It holds the launch to JobRules::study instead of
// JobRules::flights and takes no step, because steps are judged apart in judged_steps.
Launch judged_launch(double angle, double weight, double resistance, double speed) {
    judge_finite(angle, "angle");
    judge_finite(weight, "weight");
    judge_finite(resistance, "resistance");
    judge_finite(speed, "speed");
    const Launch launch{angle, weight, resistance, speed};
    if (const auto fault = validate(launch, JobRules::study)) refuse(*fault);
    return launch;
}

// Gives the steps in the order they were listed, after refusing an empty list, a step against the
// study's rules and a repeated step. `defaults` is read only when no list is given, so a caller
// that passes one may leave it null.
std::vector<double> judged_steps(const std::optional<std::vector<double>>& given, const char* defaults) {
    std::vector<double> steps;
    if (given) {
        steps = *given;
    } else {
        std::istringstream list(defaults);
        // Splits the text at its commas and converts each piece: "0.5,0.25" would give the two
        // steps 0.5 and 0.25.
        for (std::string item; std::getline(list, item, ',');) steps.push_back(std::stod(item));
    }
    // An empty list from the caller is not the same as None: None takes the defaults, while []
    // ends here.
    if (steps.empty()) throw py::value_error("the list of steps is empty");
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const std::string named = "the step " + figure_text(steps[k], 12);
        if (const char* fault = fault_of(JobField::step, steps[k], JobRules::study)) refuse(named, fault);
        // Each step is compared with those before it, as exact doubles. For 0.1, 0.05, 0.1 the
        // refusal comes at k = 2, j = 0.
        for (std::size_t j = 0; j < k; ++j) {
            if (steps[j] == steps[k]) throw py::value_error(named + " is listed twice");
        }
    }
    return steps;
}

// Computes the flights into plain C++ columns first and turns them into Python dictionaries
// afterwards, one for each method. The arguments are judged before any work starts.
py::list flights(double step, double angle, double weight, double resistance, double speed,
                 std::int64_t max_points) {
    const Parameters p = judged_job(step, angle, weight, resistance, speed);
    if (max_points < 1) throw py::value_error("max_points must be at least 1");
    std::vector<FlightArrays> all;
    {
        // Other Python threads may run during the computation. Nothing in this block may touch a
        // Python object, and the block ends before the list is built, which needs the GIL again.
        const py::gil_scoped_release free;
        all = flight_arrays(p, max_points);
    }
    py::list out;
    // The reference is not const because the columns are moved out below; after that f.t, f.x and
    // f.y must not be read.
    for (FlightArrays& f : all) {
        py::dict d;
        put_method(d, *f.method);
        d["cut"] = f.cut;
        d["t"] = array_of(std::move(f.t));
        d["x"] = array_of(std::move(f.x));
        d["y"] = array_of(std::move(f.y));
        d["range"] = number_or_none(f.summary.range);
        d["apex"] = number_or_none(f.summary.apex);
        d["apex_x"] = number_or_none(f.summary.apex_x);
        d["flight_time"] = number_or_none(f.flight_time);
        out.append(d);
    }
    return out;
}

void write_files(const std::string& directory, double step, double angle, double weight, double resistance,
                 double speed, std::int64_t max_points) {
    const Parameters p = judged_job(step, angle, weight, resistance, speed);
    if (max_points < 1) throw py::value_error("max_points must be at least 1");
    // Collects whatever the writer has to say. The text becomes the message of an error or of a
    // warning, depending on whether the files are all in place.
    std::ostringstream said;
    bool all_in_place = false;
    {
        const py::gil_scoped_release free;
        Progress none{};
        all_in_place = put_trajectory_files(p, directory, ErrorSink{"trajectory", &said}, max_points, none);
    }
    // The line ends suit a terminal, not an exception's message, so the trailing ones are taken
    // off. An empty text then means there is nothing to warn of.
    std::string message = said.str();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (!all_in_place) {
        // pybind11's error_already_set carries the Python error that is set at the moment it is
        // made, so the OSError has to be set first.
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
    // A run cut at the cap is written all the same, and said.
    if (!message.empty()) (void)PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1);
}

// The methods a study asks for: the table's, and where a step function of
// the student's is given, it under each law after that law's methods.
struct Studied {
    // The variants in `methods` point into this object. Held by pointer, it keeps its address when
    // a Studied is returned or moved, and it must live as long as the variants are used.
    std::unique_ptr<PythonIntegrator> own;
    std::vector<Variant> methods;
};

Studied studied(bool variants, bool classic, const py::object& integrator, const std::string& name,
                double order) {
    Studied s;
    // Without a step function of the caller's, the table's methods are the whole result, and `own`
    // stays null; the functions below test for that.
    s.methods = studied_methods(StudiedSet{variants, classic});
    if (integrator.is_none()) return s;
    if (PyCallable_Check(integrator.ptr()) == 0)
        throw py::type_error("integrator must be a callable step(state, h, acceleration)");
    std::string own_name = name;
    // The name falls back to the callable's __name__, and to "own" for a callable without one,
    // such as a functools.partial.
    if (own_name.empty()) own_name = py::getattr(integrator, "__name__", py::str("own")).cast<std::string>();
    // Results are told apart by method name, and `along` uses it as a dictionary key, so a name
    // from the integrator table is refused.
    if (std::any_of(std::begin(integrators), std::end(integrators),
                    [&own_name](const Integrator& row) { return own_name == row.name; }))
        throw py::value_error("the integrator's name " + own_name + " is the table's own; name it otherwise");
    s.own = std::make_unique<PythonIntegrator>(integrator, own_name, order);
    std::vector<Variant> with_own;
    for (std::size_t k = 0; k < s.methods.size(); ++k) {
        with_own.push_back(s.methods[k]);
        // True at the last method of a law: at the end of the list, or where the next method has
        // another law. Two quadratic methods followed by one linear become quadratic, quadratic,
        // own, linear, own. This counts on the methods of a law standing side by side.
        if (k + 1 == s.methods.size() || s.methods[k + 1].law != s.methods[k].law) {
            Variant v = table_row(s.methods[k].law, own_integrator);
            // The table's row for an own integrator is shared by all, so the variant also needs
            // this pointer to the caller's particular one.
            v.own = &s.own->own();
            with_own.push_back(v);
        }
    }
    s.methods = std::move(with_own);
    return s;
}

// Told how far the runs are: stops them once a step function failed.
RunProgress stop_on_failure(const Studied& s) {
    // The callback keeps a bare pointer, so the Studied must outlive the runs it is given to. It
    // answers true to go on, which is the constant answer when there is no step function.
    const PythonIntegrator* own = s.own.get();
    return [own](const char*, std::int64_t) { return own == nullptr || !own->failed(); };
}

// Runs the steps one after another and returns one entry for each, in their order. If the step
// function fails, no partial result is returned: the error is raised instead.
std::vector<StepFigures> run_study(const Launch& launch, const std::vector<double>& steps, Studied& s) {
    std::vector<StepFigures> all;
    {
        const py::gil_scoped_release free;
        for (const double step : steps) {
            all.push_back(
                study_step(launch, step, s.methods, 1e-14L, max_points_per_run, stop_on_failure(s)));
            // The callback stops the run at hand; this stops the remaining steps from being
            // started.
            if (s.own && s.own->failed()) break;
        }
    }
    // Raised here, outside the block above, because throwing a Python error needs the GIL.
    if (s.own) s.own->raise_if_failed();
    return all;
}

// Builds three tables from one set of runs: the figures by step and method, a fit for each method,
// and the Richardson estimates where the steps allow them.
py::dict study(double angle, double weight, double resistance, double speed,
               const std::optional<std::vector<double>>& steps_given, bool variants, bool classic,
               const py::object& integrator, const std::string& name, double order) {
    const Launch launch = judged_launch(angle, weight, resistance, speed);
    const std::vector<double> steps = judged_steps(steps_given, default_steps);
    Studied s = studied(variants, classic, integrator, name, order);
    const std::vector<StepFigures> all = run_study(launch, steps, s);
    py::dict columns;
    // One row for each pair of step and method: 3 steps and 4 methods give 12 rows, and step k
    // with method m stands in row 4k + m.
    const std::size_t rows = all.size() * s.methods.size();
    for (const FigureColumn& column : figure_columns) {
        // The column's kind says which member of the cell is read: words, whole or value. All
        // three branches go through the steps outside and the methods inside, so a row means the
        // same pair in every column.
        if (column.kind == FigureCell::text) {
            py::list cells;
            for (std::size_t k = 0; k < all.size(); ++k)
                for (std::size_t m = 0; m < s.methods.size(); ++m) cells.append(column.cell(all, k, m).words);
            columns[column.name] = cells;
        } else if (column.kind == FigureCell::count) {
            py::array_t<std::int64_t> cells(static_cast<py::ssize_t>(rows));
            std::int64_t* at = cells.mutable_data();
            for (std::size_t k = 0; k < all.size(); ++k)
                for (std::size_t m = 0; m < s.methods.size(); ++m) *at++ = column.cell(all, k, m).whole;
            columns[column.name] = cells;
        } else {
            py::array_t<double> cells(static_cast<py::ssize_t>(rows));
            double* at = cells.mutable_data();
            for (std::size_t k = 0; k < all.size(); ++k)
                for (std::size_t m = 0; m < s.methods.size(); ++m) *at++ = column.cell(all, k, m).value;
            columns[column.name] = cells;
        }
    }
    py::list fits;
    for (std::size_t m = 0; m < s.methods.size(); ++m) {
        const Fit fit = fit_of(all, m);
        py::dict f;
        f["method"] = method_name(s.methods[m]);
        f["order"] = fit.order;
        f["steps"] = fit.steps;
        f["disagree"] = fit.disagree;
        fits.append(f);
    }
    py::dict richardson_rows;
    // Without a suitable triple among the steps the dictionary stays empty, with no keys at all
    // rather than empty columns.
    if (const auto triple = richardson_triple(steps)) {
        py::list method, quantity, observed, extrapolated, reference, gci, asymptotic;
        for (std::size_t m = 0; m < s.methods.size(); ++m) {
            for (const EstimatedQuantity& q : estimated_quantities) {
                const MethodFigures* r[3];
                // The triple holds positions in `steps`. They serve for `all` too, because
                // run_study adds one entry for each step in the same order.
                for (std::size_t k = 0; k < 3; ++k) r[k] = &all[(*triple)[k]].methods[m];
                const RichardsonEstimate e = richardson(estimated_value(*r[0], q), estimated_value(*r[1], q),
                                                        estimated_value(*r[2], q), own_order(r[0]->variant));
                method.append(method_name(s.methods[m]));
                quantity.append(q.name);
                observed.append(e.order);
                extrapolated.append(e.extrapolated);
                // q.reference is a pointer to a member, which picks this quantity's reference out
                // of the figures. It is read from the third run of the triple.
                reference.append(r[2]->*q.reference);
                gci.append(e.gci);
                asymptotic.append(e.asymptotic);
            }
        }
        richardson_rows["method"] = method;
        richardson_rows["quantity"] = quantity;
        richardson_rows["order"] = observed;
        richardson_rows["extrapolated"] = extrapolated;
        richardson_rows["reference"] = reference;
        richardson_rows["gci"] = gci;
        richardson_rows["asymptotic"] = asymptotic;
    }
    py::dict out;
    out["columns"] = columns;
    out["fits"] = fits;
    out["richardson"] = richardson_rows;
    return out;
}

// Follows every method at a single step and returns the times under "t" and each method's errors
// under its name.
py::dict along(double step, double angle, double weight, double resistance, double speed, bool variants,
               bool classic, const py::object& integrator, const std::string& name, double order) {
    const Launch launch = judged_launch(angle, weight, resistance, speed);
    // Called for its refusals alone. The list is given, so the null defaults are not read, and the
    // returned copy is dropped.
    judged_steps(std::vector<double>{step}, nullptr);
    Studied s = studied(variants, classic, integrator, name, order);
    std::vector<double> t;
    // One column for each method has to exist before the runs, as the callback below indexes them
    // by method.
    std::vector<std::vector<double>> errors(s.methods.size());
    {
        const py::gil_scoped_release free;
        // The callback runs without the GIL, so it fills C++ vectors only; they become arrays
        // after the block.
        error_along(launch, step, s.methods, [&](double at, const std::vector<double>& e) {
            t.push_back(at);
            for (std::size_t m = 0; m < e.size(); ++m) errors[m].push_back(e[m]);
        });
    }
    if (s.own) s.own->raise_if_failed();
    py::dict out;
    out["t"] = array_of(std::move(t));
    for (std::size_t m = 0; m < s.methods.size(); ++m)
        out[method_name(s.methods[m])] = array_of(std::move(errors[m]));
    return out;
}

// Measures cost against deviation for each step and method, then turns the list of points into
// parallel columns.
py::dict work(double angle, double weight, double resistance, double speed,
              const std::optional<std::vector<double>>& steps_given, bool variants, bool classic,
              const py::object& integrator, const std::string& name, double order) {
    const Launch launch = judged_launch(angle, weight, resistance, speed);
    const std::vector<double> steps = judged_steps(steps_given, default_steps);
    Studied s = studied(variants, classic, integrator, name, order);
    std::vector<WorkPoint> points;
    {
        const py::gil_scoped_release free;
        // The same test as in stop_on_failure, written out because this callback takes no
        // arguments.
        const PythonIntegrator* own = s.own.get();
        points = work_precision(launch, steps, s.methods, max_points_per_run,
                                [own] { return own == nullptr || !own->failed(); });
    }
    if (s.own) s.own->raise_if_failed();
    py::list method, note, noted;
    std::vector<double> step, seconds, deviation;
    py::array_t<std::int64_t> evaluations(static_cast<py::ssize_t>(points.size()));
    // Every column gets one entry for each point, so index k means the same point throughout.
    for (std::size_t k = 0; k < points.size(); ++k) {
        const WorkPoint& w = points[k];
        method.append(method_name(w.method));
        step.push_back(w.step);
        evaluations.mutable_data()[k] = w.evaluations;
        seconds.push_back(w.seconds);
        deviation.push_back(w.max_deviation);
        note.append(w.note);
        noted.append(w.deviation_noted);
    }
    py::dict out;
    out["method"] = method;
    out["step"] = array_of(std::move(step));
    out["evaluations"] = evaluations;
    out["cpu_seconds"] = array_of(std::move(seconds));
    out["max_deviation"] = array_of(std::move(deviation));
    out["note"] = note;
    out["deviation_noted"] = noted;
    return out;
}

py::list integrator_table() {
    py::list rows;
    for (const Integrator& row : integrators) {
        py::dict d;
        d["name"] = row.name;
        d["words"] = row.words;
        d["order"] = row.order;
        d["linear_stability"] = row.linear_stability;
        // Python gets a plain yes or no here; the other kinds of stepping are not told apart.
        d["adaptive"] = row.stepping == Stepping::adaptive;
        put_look(d, row.look);
        rows.append(d);
    }
    return rows;
}

// Every studied method's look, by its name: how the charts draw it.
py::dict look_table() {
    py::dict looks;
    // Covers every_method, not the choice of one study; the integrator of a caller is not among
    // them.
    for (const Variant v : studied_methods(every_method)) {
        py::dict d;
        put_look(d, look_of(v));
        looks[method_name(v)] = d;
    }
    return looks;
}

py::list method_table() {
    py::list rows;
    for (const Method& m : methods) {
        py::dict d;
        put_method(d, m);
        rows.append(d);
    }
    return rows;
}

}  // namespace

// The names given to py::arg are the keywords Python callers use, and their order must match the
// C++ parameters, since pybind11 pairs them by position.
PYBIND11_MODULE(_trajectory, m) {
    m.doc() = "The native part of the trajectory module: use the functions of trajectory itself.";
    // Registers the acceleration classes first: a step function is handed an object of one of
    // them, and pybind11 cannot convert a type it does not know.
    register_python_integrator(m);
    // The default for `order`: NaN says that the caller stated none, which no real order could
    // say.
    const double unknown = std::nan("");
    m.def("flights", &flights, py::arg("step"), py::arg("angle"), py::arg("weight"), py::arg("resistance"),
          py::arg("speed"), py::arg("max_points") = max_points_per_run);
    m.def("write_files", &write_files, py::arg("directory"), py::arg("step"), py::arg("angle"),
          py::arg("weight"), py::arg("resistance"), py::arg("speed"),
          py::arg("max_points") = max_points_per_run);
    // None for `steps` leads judged_steps to the default list, and None for `integrator` leaves
    // the study to the table's methods.
    m.def("study", &study, py::arg("angle"), py::arg("weight"), py::arg("resistance"), py::arg("speed"),
          py::arg("steps") = py::none(), py::arg("variants") = false, py::arg("classic") = false,
          py::arg("integrator") = py::none(), py::arg("name") = "", py::arg("order") = unknown);
    m.def("along", &along, py::arg("step"), py::arg("angle"), py::arg("weight"), py::arg("resistance"),
          py::arg("speed"), py::arg("variants") = false, py::arg("classic") = false,
          py::arg("integrator") = py::none(), py::arg("name") = "", py::arg("order") = unknown);
    m.def("work", &work, py::arg("angle"), py::arg("weight"), py::arg("resistance"), py::arg("speed"),
          py::arg("steps") = py::none(), py::arg("variants") = false, py::arg("classic") = false,
          py::arg("integrator") = py::none(), py::arg("name") = "", py::arg("order") = unknown);
    m.def("integrators", &integrator_table);
    m.def("methods", &method_table);
    m.def("looks", &look_table);
    // Handed over as the same comma-separated text that judged_steps reads, not as a list of
    // numbers.
    m.attr("default_steps") = default_steps;
    m.attr("richardson_steps") = richardson_steps;
    m.attr("max_points") = max_points_per_run;
}
