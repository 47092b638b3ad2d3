"""The flight of a body launched from the ground, four ways, for notebooks.

The same numbers as the ``trajectory`` program and its companion tools,
from the same C++: the four flights as numpy arrays (:func:`flights`), the
program's four files (:func:`write_files`), the study of the integrators'
error as the step shrinks (:func:`study`, :func:`fitted_orders`,
:func:`richardson`, :func:`along`, :func:`work`), with a step function of
your own studied as a row of the table (``integrator=``), and charts with
matplotlib (:func:`plot`, :func:`plot_study`).

Units: distances in metres, times in seconds, the angle in degrees, the
weight in kilograms (the body's mass), the resistance in kilograms a
second (linear law) or kilograms a metre (quadratic law); gravity is
10 m/s^2, as in the program.

>>> import trajectory
>>> parabola, linear, verlet_quadratic, verlet_linear = trajectory.flights(0.1, 45, 1, 0.1, 10)
>>> parabola.name
'For method without resistance.txt'
>>> round(parabola.range, 3)
9.994
"""

from __future__ import annotations

import errno
import math
import os
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional, Sequence

import numpy as np

from . import _trajectory as _native
from ._plots import plot, plot_study

__all__ = [
    "Flight",
    "flights",
    "write_files",
    "study",
    "fitted_orders",
    "richardson",
    "along",
    "work",
    "integrators",
    "methods",
    "plot",
    "plot_study",
    "DEFAULT_STEPS",
    "MAX_POINTS",
]
__version__ = "1.0.0"

#: The steps the study takes unless told others, coarse first.
DEFAULT_STEPS = tuple(float(s) for s in _native.default_steps.split(","))
#: The most points a flight has: the program's cap, where a flight that
#: has not come down is cut.
MAX_POINTS = _native.max_points


@dataclass(frozen=True)
class Flight:
    """One method's flight, as the program writes it.

    ``t``, ``x`` and ``y`` are float64 arrays, one element a line of the
    file ``name``: exactly the doubles the program writes, so that each
    one's six-significant-digit text is the file's (``x`` and ``y``, in
    metres; ``t`` in seconds, the line's instant, which the file leaves
    out). ``range`` (m), ``apex`` (m, at ``apex_x``) and ``flight_time``
    (s) are trajectory-compare's, taken from the points as the file holds
    them; None where the flight has none (it has not come down, or no
    finite height). ``cut`` says the flight reached ``MAX_POINTS`` (or the
    ``max_points`` asked for) before it came down.
    """

    name: str
    method: str
    label: str
    law: str
    exact: bool
    after_launch: bool
    cut: bool
    t: np.ndarray
    x: np.ndarray
    y: np.ndarray
    range: Optional[float]
    apex: Optional[float]
    apex_x: Optional[float]
    flight_time: Optional[float]

    def __len__(self) -> int:
        return len(self.x)

    def __repr__(self) -> str:
        return (f"Flight({self.method!r}, {len(self.x)} points, range={self.range!r}, "
                f"apex={self.apex!r}, flight_time={self.flight_time!r})")


def flights(step: float, angle: float, weight: float, resistance: float, speed: float, *,
            max_points: int = MAX_POINTS) -> List[Flight]:
    """The four flights, in the program's order.

    ``step`` is the time step in seconds (less than 1, not 0), ``angle``
    the launch angle in degrees, ``weight`` the mass in kg, ``resistance``
    the drag coefficient (less than 1), ``speed`` the launch speed in m/s:
    the five numbers the program asks for, judged by its rules (a
    ValueError says what is wrong, in its words: "the step must be less
    than 1").

    Returns the exact parabola, the exact flight under linear resistance,
    and the position-Verlet flights under quadratic and under linear
    resistance, each a :class:`Flight`. Each array holds all of a flight's
    points: 24 bytes a point, so a step of 1e-6 over a few seconds takes a
    few hundred megabytes; ``max_points`` cuts each flight sooner.

    >>> f = flights(0.1, 45, 1, 0.1, 10)
    >>> [g.method for g in f]
    ['exact-none', 'exact-linear', 'verlet-quadratic', 'verlet-linear']
    >>> f[0].x[:3]
    array([0.        , 0.70710678, 1.41421356])
    """
    return [Flight(**d) for d in _native.flights(step, angle, weight, resistance, speed, max_points)]


def write_files(directory: "os.PathLike[str] | str", step: float, angle: float, weight: float,
                resistance: float, speed: float, *, max_points: int = MAX_POINTS) -> List[str]:
    """Writes the program's four files into ``directory``, byte for byte.

    The same five numbers as :func:`flights` and the same rule as the
    program for replacing a file: each new file is written whole beside
    its name and then renamed over it, all four once all are written;
    where a name cannot take its new file, the old one is left as it was
    and the new one is kept aside. Then an OSError says so in the
    program's words, where the new files are among them. A flight cut at
    ``max_points`` is written all the same, with a RuntimeWarning.

    Returns the four files' paths.

    >>> import tempfile
    >>> with tempfile.TemporaryDirectory() as d:
    ...     names = write_files(d, 0.1, 45, 1, 0.1, 10)
    ...     print(open(names[0]).readline(), end="")
    0    0
    """
    directory = os.fspath(directory)
    if not os.path.isdir(directory):
        raise FileNotFoundError(errno.ENOENT, "no such directory", directory)
    _native.write_files(directory, step, angle, weight, resistance, speed, max_points)
    return [os.path.join(directory, m["name"]) for m in _native.methods()]


class StudyColumns(dict):
    """The study's rows as a dict of numpy arrays, a column each, where
    pandas is not installed; ``attrs`` as a DataFrame has it."""

    def __init__(self, columns: Dict[str, Any]):
        super().__init__(columns)
        self.attrs: Dict[str, Any] = {}


def _table(columns: Dict[str, Any]):
    arrays = {name: np.asarray(values) for name, values in columns.items()}
    try:
        import pandas
    except ImportError:
        return StudyColumns(arrays)
    return pandas.DataFrame(arrays)


def _own(integrator: Optional[Callable], name: Optional[str], order: Optional[float]) -> Dict[str, Any]:
    return {
        "integrator": integrator,
        "name": name or "",
        "order": math.nan if order is None else float(order),
    }


def _steps(steps: Optional[Sequence[float]]) -> Optional[List[float]]:
    if steps is None:
        return None
    if isinstance(steps, (int, float)):
        return [float(steps)]
    return [float(s) for s in steps]


def study(angle: float, weight: float, resistance: float, speed: float,
          steps: Optional[Sequence[float]] = None, variants: bool = False, classic: bool = False,
          integrator: Optional[Callable] = None, *, name: Optional[str] = None,
          order: Optional[float] = None):
    """How each integrator's error falls with the time step.

    Each integrator runs under each law (quadratic and linear resistance)
    at each of ``steps`` (seconds; :data:`DEFAULT_STEPS` unless given) and
    is held against a reference of its own law at every instant. The
    program's two position-Verlet integrators always; with ``variants``
    their four variants each; with ``classic`` the table's classic
    integrators (:func:`integrators`).

    ``integrator`` is a step function of your own, studied as a row of the
    table under each law: ``integrator(state, h, acceleration)`` returns
    the state one step of ``h`` later, where ``state`` is the array
    ``(x, y, vx, vy)`` (m, m/s) and ``acceleration(vx, vy)`` gives the
    law's ``(ax, ay)`` in m/s^2; a tuple or an array of four numbers is
    taken back. Its work is counted as the calls of ``acceleration``. It
    is also run with ``state``, ``h`` and the accelerations in numpy's
    longdouble, to see what rounding does to it (as the table's twins are):
    written with numpy's arithmetic it keeps that precision. ``name`` names
    its rows (the function's own name unless given: "my_step-quadratic")
    and ``order`` is its formal order, for Richardson's estimates. An
    exception it raises, a state that is not four numbers, or NaN from a
    finite state ends the study with that error.

    Returns the rows, a method at a step, with the columns of
    ``trajectory-study --csv`` (step, method, points, max_deviation (m),
    range, reference_range, range_error, order, apex_error,
    flight_time_error, note, range_rule_error, flight_time_rule_error),
    its figures the same doubles the CSV writes to 12 digits (an empty
    field is NaN): a pandas DataFrame, or without pandas a
    :class:`StudyColumns`, a dict of numpy arrays. ``attrs["fits"]``
    holds each method's fitted order (:func:`fitted_orders`) and
    ``attrs["richardson"]`` Richardson's estimates (:func:`richardson`).

    >>> rows = study(45, 1, 0.1, 10, steps=[0.01, 0.005, 0.0025])
    >>> list(rows["method"][:2])
    ['verlet-quadratic', 'verlet-linear']
    """
    answer = _native.study(angle, weight, resistance, speed, _steps(steps), variants, classic,
                           **_own(integrator, name, order))
    rows = _table(answer["columns"])
    rows.attrs["fits"] = answer["fits"]
    rows.attrs["richardson"] = answer["richardson"]
    return rows


def fitted_orders(rows):
    """Each method's order fitted over the rows of :func:`study` without a
    note: the slope of ln max_deviation against ln step over its
    asymptotic range, and the steps it took (NaN, and ``disagree`` True,
    where the local orders do not agree).

    >>> fits = fitted_orders(study(45, 1, 0.1, 10, steps=[0.01, 0.005, 0.0025]))
    >>> [round(o, 1) for o in fits["order"]]
    [1.0, 1.0]
    """
    fits = rows.attrs["fits"]
    steps = np.empty(len(fits), dtype=object)
    for k, f in enumerate(fits):
        steps[k] = tuple(f["steps"])
    return _table({
        "method": [f["method"] for f in fits],
        "order": np.array([f["order"] for f in fits], dtype=float),
        "steps": steps,
        "disagree": np.array([f["disagree"] for f in fits], dtype=bool),
    })


def richardson(rows):
    """Richardson's estimates of range, apex and flight time (m, m, s)
    from the finest three steps h, h/2, h/4 of the rows of :func:`study`,
    without a reference, beside the reference's values: the observed
    order, the extrapolated value, the relative grid-convergence index and
    whether the order is within a tenth of the method's own. A ValueError
    where the rows have no such three steps (study them at, say,
    ``steps=[0.004, 0.002, 0.001]``).

    >>> estimates = richardson(study(45, 1, 0.1, 10, steps=[0.004, 0.002, 0.001]))
    >>> list(estimates["quantity"][:3])
    ['range', 'apex', 'flight time']
    """
    estimates = rows.attrs["richardson"]
    if not estimates:
        raise ValueError("Richardson's estimates need three steps h, h/2 and h/4 among the rows' steps")
    return _table({k: np.asarray(v) for k, v in estimates.items()})


def along(step: float, angle: float, weight: float, resistance: float, speed: float,
          variants: bool = False, classic: bool = False, integrator: Optional[Callable] = None, *,
          name: Optional[str] = None, order: Optional[float] = None):
    """The error along the flight at one ``step``: each method's distance
    (m) from the reference of its law at every instant t = k step, a
    column a method beside ``t`` (s); NaN where a run has ended. The same
    methods as :func:`study`; the rows of ``trajectory-study --along``.

    >>> errors = along(0.05, 45, 1, 0.1, 10)
    >>> list(errors.columns)
    ['t', 'verlet-quadratic', 'verlet-linear']
    """
    answer = _native.along(step, angle, weight, resistance, speed, variants, classic,
                           **_own(integrator, name, order))
    return _table(answer)


def work(angle: float, weight: float, resistance: float, speed: float,
         steps: Optional[Sequence[float]] = None, variants: bool = False, classic: bool = False,
         integrator: Optional[Callable] = None, *, name: Optional[str] = None,
         order: Optional[float] = None):
    """What each integrator's precision costs: at each step its largest
    distance from the reference (m) against the accelerations it evaluated
    and the CPU seconds its run took, a row a method at a step (the rows
    of ``trajectory-study --work``); ``deviation_noted`` where the row's
    note covers the deviation. A step function of your own is timed with
    its Python calls.

    >>> costs = work(45, 1, 0.1, 10, steps=[0.01], classic=True)
    >>> dict(zip(costs["method"], costs["evaluations"]))["rk4-linear"]
    556
    """
    answer = _native.work(angle, weight, resistance, speed, _steps(steps), variants, classic,
                          **_own(integrator, name, order))
    return _table(answer)


def integrators() -> List[Dict[str, Any]]:
    """The study's table of integrators: each one's name (its rows are
    NAME-quadratic and NAME-linear), its words, its formal order, the
    largest h r/m it is stable at under the linear law, and whether it is
    adaptive (stepped by a tolerance, not the step).

    >>> orders = {row["name"]: row["order"] for row in integrators()}
    >>> orders["verlet"], orders["rk4"]
    (1.0, 4.0)
    """
    return _native.integrators()


def methods() -> List[Dict[str, Any]]:
    """The program's four methods in its order: each one's file name, its
    one-word name (``method``), its words, its law, and whether it is a
    closed form and starts a step after the launch.

    >>> [m["method"] for m in methods()]
    ['exact-none', 'exact-linear', 'verlet-quadratic', 'verlet-linear']
    """
    return _native.methods()
