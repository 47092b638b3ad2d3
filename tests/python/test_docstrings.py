"""Every public function says what it takes, in which units, with an
example; the examples run as written."""

import doctest

import pytest

import trajectory
from trajectory import _plots


@pytest.mark.parametrize("name", trajectory.__all__)
def test_every_public_name_has_a_docstring_with_an_example(name):
    item = getattr(trajectory, name)
    if not callable(item) or isinstance(item, type):
        return
    assert item.__doc__ and ">>>" in item.__doc__, name


@pytest.mark.parametrize("module", [trajectory, _plots])
def test_the_examples_run_as_written(module):
    pytest.importorskip("matplotlib").use("Agg")
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0
