"""The charts: drawn with matplotlib as the page draws them, and a plain
ImportError where matplotlib is missing."""

import pathlib
import re
import subprocess
import sys

import pytest

import trajectory

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

PAGE = pathlib.Path(__file__).resolve().parents[2] / "src" / "explorer" / "web"


def test_the_flights_chart_has_the_four_flights_in_the_pages_styles():
    from trajectory import _plots

    figure = trajectory.plot(trajectory.flights(0.01, 45, 1, 0.1, 10))
    ax = figure.axes[0]
    assert [t.get_text() for t in ax.get_legend().get_texts()] == [m["label"] for m in trajectory.methods()]
    assert ax.get_xlabel() == "distance x (m)" and ax.get_ylabel() == "height y (m)"
    drawn = [line.get_color() for line in ax.get_lines() if len(line.get_xdata()) > 1]
    assert drawn == [s["colour"] for s in _plots.FLIGHT_STYLES]


def test_the_styles_are_the_pages_and_the_tables():
    from trajectory import _plots

    page = (PAGE / "flights_chart.js").read_text()
    styles = re.search(r"export const styles = \[(.*?)\];", page, re.S).group(1)
    # The page's first four are the four methods'; the rest are for the
    # integrators added on the page.
    assert re.findall(r"colour: '(#[0-9a-f]+)', dash: '([^']*)'", styles)[:4] == [
        (s["colour"], s["dash"]) for s in _plots.FLIGHT_STYLES]
    for row in trajectory.integrators():
        if row["name"] == "verlet":
            continue
        style = _plots.study_style([f"{row['name']}-linear"], f"{row['name']}-linear")
        assert (style["colour"], style["dash"]) == (row["colour"], row["dash"]), row["name"]
    # The program's own forms too, from the same looks the page is given.
    plain = _plots.study_style(["verlet-quadratic"], "verlet-quadratic")
    assert (plain["colour"], plain["dash"]) == ("#1f4e9c", "")


def test_the_study_chart_has_a_panel_a_law_on_log_axes():
    rows = trajectory.study(45, 1, 0.1, 10, steps=[0.1, 0.05, 0.02])
    figure = trajectory.plot_study(rows)
    assert [ax.get_title() for ax in figure.axes] == ["quadratic resistance", "linear resistance"]
    assert all(ax.get_xscale() == "log" and ax.get_yscale() == "log" for ax in figure.axes)
    labels = [t.get_text() for ax in figure.axes for t in ax.get_legend().get_texts()]
    assert labels == ["verlet-quadratic", "verlet-linear"]


def test_without_matplotlib_the_charts_say_what_is_missing():
    script = ("import sys; sys.modules['matplotlib'] = None\n"
              "import trajectory\n"
              "try:\n"
              "    trajectory.plot(trajectory.flights(0.1, 45, 1, 0.1, 10))\n"
              "except ImportError as e:\n"
              "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert "need matplotlib" in done.stdout


def test_without_pandas_the_rows_are_a_dict_of_numpy_arrays():
    script = ("import sys; sys.modules['pandas'] = None\n"
              "import trajectory, numpy\n"
              "rows = trajectory.study(45, 1, 0.1, 10, steps=[0.1, 0.05])\n"
              "assert isinstance(rows, dict) and all(isinstance(v, numpy.ndarray) for v in rows.values())\n"
              "print(list(rows['method']), rows['points'].dtype, len(rows.attrs['fits']))\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "['verlet-quadratic', 'verlet-linear', 'verlet-quadratic', 'verlet-linear'] int64 2"
