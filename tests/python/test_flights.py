"""The four flights as arrays: the program's own doubles, its order and
names, its rules for the five numbers, and trajectory-compare's figures."""

import csv
import io
import math
import pathlib
import subprocess

import numpy as np
import pytest

import trajectory
from conftest import number_text, run_program

# Jobs that reach every model's rounding, a vertical throw, no resistance,
# negative resistance, a single-line flight (no weight) and a cut flight.
JOBS = [
    "0.1 45 1 0.1 10",
    "0.1 90 1 0.1 10",
    "0.05 30 0.5 0.1 7.5",
    "0.03 33.3 3.7 0.9 13",
    "0.07 89 1 0.01 10",
    "0.003 15 2.5 0.7 33",
    "0.05 45 1 -0.05 10",
    "0.01 90 0.5 0.5 14.7",
    "0.002524 21.1279 84.33 -0.001154 4.869",
    "0.1 45 1 0 10",
    "0.1 45 0 0.1 10",
    "-0.1 45 1 0.1 10",
    "0.1 0 1 0.1 10",
]


def file_lines(flight):
    separator = "    " if flight.exact else "   "
    return [number_text(x) + separator + number_text(y) + "\n" for x, y in zip(flight.x, flight.y)]


@pytest.mark.parametrize("job", JOBS)
def test_every_line_of_the_program_files_is_the_arrays_text(job, program, tmp_path):
    run_program(program, tmp_path, job)
    flights = trajectory.flights(*map(float, job.split()))
    assert [f.name for f in flights] == [m["name"] for m in trajectory.methods()]
    for f in flights:
        written = (tmp_path / f.name).read_text().splitlines(keepends=True)
        ours = file_lines(f)
        first_difference = next((k for k, (a, b) in enumerate(zip(written, ours)) if a != b), None)
        assert first_difference is None, f"{f.name} line {first_difference + 1}: {written[first_difference]!r} != {ours[first_difference]!r}"
        assert len(written) == len(ours), f"{f.name}: {len(written)} lines in the file, {len(ours)} points"


@pytest.mark.parametrize("job", ["0.1 45 1 0.1 10", "0.01 60 0.3 0.5 20", "0.1 90 1 0.1 10", "0.05 45 1 -0.05 10"])
def test_range_and_apex_are_trajectory_compares(job, program, compare_program, tmp_path):
    run_program(program, tmp_path, job)
    report = subprocess.run([compare_program, "--csv", str(tmp_path)], capture_output=True, text=True, check=True)
    rows = list(csv.DictReader(io.StringIO(report.stdout)))
    for f, row in zip(trajectory.flights(*map(float, job.split())), rows):
        assert row["file"] == f.name
        for figure in ("range", "apex"):
            ours = getattr(f, figure)
            if row[figure] == "":
                assert ours is None, f"{f.name} {figure}"
            else:
                assert float("%.12g" % ours) == float(row[figure]), f"{f.name} {figure}"


def test_times_are_the_lines_instants_and_the_flight_time_lies_in_the_last_step():
    step = 0.01
    for f in trajectory.flights(step, 45, 1, 0.1, 10):
        first = step if f.after_launch else 0.0
        expected = np.arange(len(f.t), dtype=float) + (1 if f.after_launch else 0)
        assert f.t[0] == first
        assert np.array_equal(f.t, expected * step), f.name
        assert f.t[-2] <= f.flight_time <= f.t[-1], f.name
        assert f.x.dtype == np.float64 and f.y.dtype == np.float64 and f.t.dtype == np.float64


def test_methods_are_named_as_the_study_names_them():
    assert [f.method for f in trajectory.flights(0.1, 45, 1, 0.1, 10)] == [
        "exact-none", "exact-linear", "verlet-quadratic", "verlet-linear"]


@pytest.mark.parametrize("numbers, words", [
    ((1, 45, 1, 0.1, 10), "the step must be less than 1"),
    ((0, 45, 1, 0.1, 10), "the step must not be 0"),
    ((0.1, 45, 1, 1, 10), "the value of the resistance must be less than 1"),
    ((math.nan, 45, 1, 0.1, 10), "the step must be a finite number"),
    ((0.1, 45, math.inf, 0.1, 10), "the weight must be a finite number"),
])
def test_numbers_the_program_refuses_raise_its_words(numbers, words):
    with pytest.raises(ValueError, match=words):
        trajectory.flights(*numbers)


def test_a_flight_that_never_comes_down_is_cut_at_max_points():
    f = trajectory.flights(0.1, 45, 1, -0.9, 16, max_points=1000)
    assert [len(g) for g in f if g.cut]
    assert all(len(g) <= 1000 for g in f)
    assert all(g.range is None for g in f if g.cut)


def test_arrays_own_their_memory_after_the_flights_are_gone():
    x = trajectory.flights(0.001, 45, 1, 0.1, 10)[3].x
    copy = x.copy()
    import gc
    gc.collect()
    assert np.array_equal(x, copy)
    assert x.base is not None  # the native vector, not a copy of it
