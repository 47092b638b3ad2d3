"""Charts of the flights and the study with matplotlib, drawn as the
explorer's page draws them: each method its colour and dash, the apex a
triangle and the landing a ring; the study a log-log panel a law."""

from __future__ import annotations

from typing import Any, Dict, Sequence


def _pyplot():
    try:
        import matplotlib.pyplot as pyplot
    except ImportError as e:
        raise ImportError("trajectory's charts need matplotlib (python3-matplotlib, or pip install matplotlib)") from e
    return pyplot


def _dashes(svg_dash: str):
    """An SVG dash array ("10 4") as matplotlib's line style."""
    if not svg_dash:
        return "-"
    return (0, tuple(float(v) / 2 for v in svg_dash.split()))


# The page's styles of the four flights, in the program's order.
FLIGHT_STYLES = [
    {"colour": "#3100ff", "dash": ""},
    {"colour": "#841b06", "dash": "10 4"},
    {"colour": "#0aa877", "dash": "6 5"},
    {"colour": "#700092", "dash": "2 4"},
]

# The study's: every method of the table its own look, as the page and
# trajectory-study's charts draw it (trajectory._trajectory.looks()); a step
# function of your own from a spare cycle.
SPARE_STYLES = [
    {"colour": "#6a1b9a", "dash": "3 1 1 1"},
    {"colour": "#ef6c00", "dash": "20 3 3 3"},
    {"colour": "#1565c0", "dash": "1 2"},
    {"colour": "#558b2f", "dash": "7 3 7 9"},
]
# The page's marker shapes (svg.js), in matplotlib's words: circle,
# square, triangle, diamond, cross, triangle down, plus, star, pentagon, bar.
MARKERS = ["o", "s", "^", "D", "x", "v", "+", "*", "p", "_"]
LAWS = ["quadratic", "linear"]
LAW_TITLES = {"quadratic": "quadratic resistance", "linear": "linear resistance"}


def _law_of(method: str) -> str:
    return "quadratic" if "quadratic" in method else "linear"


def study_style(methods: Sequence[str], method: str) -> Dict[str, Any]:
    """A study row's colour, dash and marker among ``methods``: a method
    of the table its own look, as the page and trajectory-study's charts
    draw it; any other (a step function of your own) from a spare cycle."""
    from . import _trajectory

    look = _trajectory.looks().get(method)
    if look is not None:
        return {"colour": look["colour"], "dash": look["dash"], "marker": MARKERS[look["marker"] % len(MARKERS)]}
    law = _law_of(method)
    others = [m for m in dict.fromkeys(methods) if _law_of(m) == law and m not in _trajectory.looks()]
    k = others.index(method) if method in others else 0
    spare = SPARE_STYLES[k % len(SPARE_STYLES)]
    return {**spare, "marker": MARKERS[k % len(MARKERS)]}


def plot(flights, ax=None):
    """The flights of :func:`trajectory.flights` on one chart: height
    against distance in metres, each method in the page's colour and
    dash, its apex a triangle and its landing a ring, equal scales.
    Returns the matplotlib Figure (drawn into ``ax`` where given).

    >>> import trajectory
    >>> figure = trajectory.plot(trajectory.flights(0.01, 45, 1, 0.1, 10))
    >>> figure.axes[0].get_xlabel()
    'distance x (m)'
    """
    pyplot = _pyplot()
    if ax is None:
        figure, ax = pyplot.subplots(figsize=(9, 5))
    else:
        figure = ax.figure
    for k, f in enumerate(flights):
        style = FLIGHT_STYLES[k % len(FLIGHT_STYLES)]
        label = f.label + (" (cut: it had not come down)" if f.cut else "")
        ax.plot(f.x, f.y, color=style["colour"], linestyle=_dashes(style["dash"]), linewidth=2, label=label)
        if f.apex is not None:
            ax.plot([f.apex_x], [f.apex], marker="^", color=style["colour"], linestyle="none")
        if f.range is not None:
            ax.plot([f.range], [0], marker="o", markerfacecolor="none", markeredgecolor=style["colour"],
                    markeredgewidth=2, linestyle="none")
    ax.set_xlabel("distance x (m)")
    ax.set_ylabel("height y (m)")
    ax.set_ylim(bottom=0)
    ax.set_aspect("equal", adjustable="datalim")
    ax.grid(True, alpha=0.3)
    ax.legend()
    return figure


def plot_study(rows, column: str = "max_deviation"):
    """The rows of :func:`trajectory.study` as the page draws them: a
    log-log panel a law, ``column`` (the max deviation from the reference
    in metres unless told another) against the step in seconds, each
    method its colour, dash and marker, a hollow marker for a noted row;
    the slopes 1 and 2 as guides. Returns the matplotlib Figure.

    >>> import trajectory
    >>> figure = trajectory.plot_study(trajectory.study(45, 1, 0.1, 10, steps=[0.1, 0.05]))
    >>> [ax.get_title() for ax in figure.axes]
    ['quadratic resistance', 'linear resistance']
    """
    pyplot = _pyplot()
    import numpy as np

    method = [str(m) for m in np.asarray(rows["method"])]
    step = np.asarray(rows["step"], dtype=float)
    value = np.abs(np.asarray(rows[column], dtype=float))
    note = [str(n) for n in np.asarray(rows["note"])]
    figure, axes = pyplot.subplots(1, 2, figsize=(11, 5), sharey=True)
    shown = list(dict.fromkeys(method))
    for ax, law in zip(axes, LAWS):
        for m in (m for m in shown if _law_of(m) == law):
            at = [k for k in range(len(method)) if method[k] == m and value[k] > 0 and np.isfinite(value[k])]
            if not at:
                continue
            style = study_style(shown, m)
            xs, ys = step[at], value[at]
            ax.plot(xs, ys, color=style["colour"], linestyle=_dashes(style["dash"]), linewidth=1.5, label=m)
            for x, y, k in zip(xs, ys, at):
                ax.plot([x], [y], marker=style["marker"], color=style["colour"], linestyle="none",
                        markerfacecolor="none" if note[k] else style["colour"])
        positive = value[np.isfinite(value) & (value > 0)]
        if positive.size and step.size:
            h = np.array([step.min(), step.max()])
            top = positive.max()
            for slope in (1, 2):
                ax.plot(h, top * (h / h.max()) ** slope, color="#999999", linewidth=0.8, linestyle=":")
                ax.annotate(f"slope {slope}", (h.min(), top * (h.min() / h.max()) ** slope), fontsize=8,
                            color="#666666")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(LAW_TITLES[law])
        ax.set_xlabel("time step (s)")
        ax.grid(True, which="major", alpha=0.3)
        ax.legend(fontsize=8)
    axes[0].set_ylabel(column.replace("_", " ") + (" (m)" if column != "order" else ""))
    figure.tight_layout()
    return figure
