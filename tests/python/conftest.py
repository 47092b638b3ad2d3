"""The module under test is the build's (PYTHONPATH), held against the
build's own programs, whose paths CTest gives in the environment."""

import os
import re
import subprocess

import pytest


def _binary(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set: run these tests through CTest")
    return path


@pytest.fixture(scope="session")
def program():
    return _binary("TRAJECTORY_PROGRAM")


@pytest.fixture(scope="session")
def study_program():
    return _binary("TRAJECTORY_STUDY")


@pytest.fixture(scope="session")
def compare_program():
    return _binary("TRAJECTORY_COMPARE")


def run_program(program, directory, job):
    """The program run in `directory` with the job piped in, as a user would."""
    done = subprocess.run([program], input=job + "\n", cwd=directory, capture_output=True, text=True,
                          env={k: v for k, v in os.environ.items() if k != "PRINTF_EXPONENT_DIGITS"})
    assert done.returncode == 0, done.stderr
    return done


def number_text(v):
    """A number as the program's files write it: six significant digits,
    at least three exponent digits, NaN without a sign."""
    if v != v:
        return "nan"
    text = "%.6g" % v
    return re.sub(r"e([+-])(\d+)$", lambda m: "e" + m.group(1) + m.group(2).rjust(3, "0"), text)
