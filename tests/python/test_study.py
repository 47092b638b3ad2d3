"""The study's rows against trajectory-study's CSV, and a student's own
step function studied as a row of the table."""

import csv
import io
import math
import subprocess

import numpy as np
import pytest

import trajectory


def study_csv(study_program, *arguments):
    done = subprocess.run([study_program, "--csv", *arguments], capture_output=True, text=True, check=True)
    return list(csv.DictReader(io.StringIO(done.stdout)))


def figure_text(v):
    """A figure as the study's CSV writes it: 12 significant digits, empty
    for none."""
    return "" if math.isnan(v) else "%.12g" % v


@pytest.mark.parametrize("options, job", [
    ([], ["45", "1", "0.1", "10"]),
    (["--variants", "--classic"], ["89.9999", "1", "0.1", "10"]),
])
def test_rows_are_the_csvs(options, job, study_program):
    expected = study_csv(study_program, *options, *job)
    rows = trajectory.study(*map(float, job), variants="--variants" in options, classic="--classic" in options)
    assert list(rows.columns) == list(expected[0].keys())
    assert len(rows) == len(expected)
    for k, want in enumerate(expected):
        for column, text in want.items():
            value = rows[column].iloc[k]
            if isinstance(value, str):
                assert value == text, (k, column)
            elif column == "points":
                assert str(value) == text, (k, column)
            else:
                got = figure_text(float(value))
                assert (got == "" and text == "") or float(got) == float(text), (k, column, got, text)


def my_rk4(state, h, acceleration):
    def rate(s):
        ax, ay = acceleration(s[2], s[3])
        return np.array([s[2], s[3], ax, ay])
    s = np.asarray(state)
    k1 = rate(s)
    k2 = rate(s + h / 2 * k1)
    k3 = rate(s + h / 2 * k2)
    k4 = rate(s + h * k3)
    return s + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4)


def my_euler(state, h, acceleration):
    x, y, vx, vy = state
    ax, ay = acceleration(vx, vy)
    return (x + h * vx, y + h * vy, vx + h * ax, vy + h * ay)


@pytest.mark.parametrize("step_function, order", [(my_rk4, 4), (my_euler, 1)])
def test_a_students_integrator_comes_out_at_its_order(step_function, order):
    rows = trajectory.study(45, 1, 0.1, 10, integrator=step_function, order=order)
    fits = trajectory.fitted_orders(rows)
    own = fits[fits["method"].str.startswith(step_function.__name__)]
    assert list(own["method"]) == [step_function.__name__ + "-quadratic", step_function.__name__ + "-linear"]
    for fitted in own["order"]:
        assert abs(fitted - order) < 0.15, own


def test_a_students_rk4_is_the_tables_rk4_figure_for_figure_and_work_for_work():
    rows = trajectory.study(45, 1, 0.1, 10, classic=True, integrator=my_rk4, name="own-rk4", order=4)
    for law in ("quadratic", "linear"):
        table = rows[rows["method"] == f"rk4-{law}"].reset_index(drop=True)
        own = rows[rows["method"] == f"own-rk4-{law}"].reset_index(drop=True)
        assert len(own) == len(trajectory.DEFAULT_STEPS)
        for column in rows.columns:
            if column != "method":
                assert table[column].equals(own[column]), (law, column)
    work = trajectory.work(45, 1, 0.1, 10, steps=[0.01], classic=True, integrator=my_rk4, name="own-rk4")
    evaluations = dict(zip(work["method"], work["evaluations"]))
    assert evaluations["own-rk4-quadratic"] == evaluations["rk4-quadratic"] > 0
    assert evaluations["own-rk4-linear"] == evaluations["rk4-linear"] > 0


def returns_three(state, h, acceleration):
    return state[:3]


def raises(state, h, acceleration):
    raise ZeroDivisionError("the student's own mistake")


def returns_nan(state, h, acceleration):
    return (math.nan, 0, 0, 0)


def keeps_acceleration(state, h, acceleration):
    keeps_acceleration.kept = acceleration
    return my_euler(state, h, acceleration)


@pytest.mark.parametrize("step_function, error, words", [
    (returns_three, ValueError, r"must return the state \(x, y, vx, vy\), four numbers"),
    (raises, ZeroDivisionError, "the student's own mistake"),
    (returns_nan, ValueError, "returned NaN from the finite state"),
    (lambda state, h: state, TypeError, ""),
    (42, TypeError, "integrator must be a callable"),
])
def test_a_wrong_step_function_is_a_python_error(step_function, error, words):
    with pytest.raises(error, match=words):
        trajectory.study(45, 1, 0.1, 10, steps=[0.1, 0.05], integrator=step_function, name="wrong")


def test_an_acceleration_kept_past_its_step_refuses():
    trajectory.study(45, 1, 0.1, 10, steps=[0.1], integrator=keeps_acceleration)
    with pytest.raises(RuntimeError, match="only during the step"):
        keeps_acceleration.kept(1.0, 1.0)


def test_the_tables_name_is_not_taken():
    with pytest.raises(ValueError, match="is the table's own"):
        trajectory.study(45, 1, 0.1, 10, integrator=my_euler, name="euler")


@pytest.mark.parametrize("arguments, words", [
    ({"steps": [0.1, 0.1]}, "the step 0.1 is listed twice"),
    ({"steps": [-0.1]}, "the step -0.1 must be above 0"),
    ({"steps": [1.5]}, "the step 1.5 must be less than 1"),
    ({"steps": []}, "the list of steps is empty"),
])
def test_steps_the_study_refuses(arguments, words):
    with pytest.raises(ValueError, match=words):
        trajectory.study(45, 1, 0.1, 10, **arguments)


def test_a_weightless_body_has_no_study():
    with pytest.raises(ValueError, match="the weight must not be 0"):
        trajectory.study(45, 0, 0.1, 10)


def test_richardson_needs_h_h2_h4_and_gives_the_three_quantities():
    rows = trajectory.study(45, 1, 0.1, 10, steps=[0.004, 0.002, 0.001])
    estimates = trajectory.richardson(rows)
    assert list(estimates["quantity"][:3]) == ["range", "apex", "flight time"]
    with pytest.raises(ValueError, match="h, h/2 and h/4"):
        trajectory.richardson(trajectory.study(45, 1, 0.1, 10, steps=[0.1, 0.03]))


def test_along_is_the_csv_of_along(study_program):
    done = subprocess.run([study_program, "--along", "0.05", "45", "1", "0.1", "10"], capture_output=True,
                          text=True, check=True)
    expected = list(csv.DictReader(io.StringIO(done.stdout)))
    rows = trajectory.along(0.05, 45, 1, 0.1, 10)
    assert list(rows.columns) == list(expected[0].keys())
    for k, want in enumerate(expected):
        for column, text in want.items():
            got = figure_text(float(rows[column].iloc[k]))
            assert (got == "" and text == "") or float(got) == float(text), (k, column)


def test_integrators_lists_the_table_with_orders():
    table = {row["name"]: row for row in trajectory.integrators()}
    assert table["rk4"]["order"] == 4 and table["verlet"]["order"] == 1
    assert table["dopri5"]["adaptive"]
