#!/usr/bin/env python3
"""Independent reference for the four trajectory files.

Evaluates every formula with exact rational arithmetic, rounding each
operation's result to a 64-bit significand and each named store or function
argument to double, exactly as the program's extended-precision model says.
cos, sin, exp and sqrt are the platform's double functions (Python's math
module calls the same C library). The number text comes from Python's own
correctly rounded '%.6g', with the exponent padded to three digits.

Usage: reference_files.py STEP ANGLE WEIGHT RESISTANCE SPEED [DIR]
Writes the four files into DIR (default: the current directory). Meant for
parameter sets whose values stay finite and non-zero-signed; the checked-in
expected files of the tests come from here.
"""
import math
import os
import re
import sys
from fractions import Fraction


def rnd(q, bits=64):
    """q rounded to nearest with a `bits`-bit significand, ties to even."""
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    while Fraction(2) ** e > q:
        e -= 1
    while Fraction(2) ** (e + 1) <= q:
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    v = q * scale
    n = v.numerator // v.denominator
    rest = v - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return sign * Fraction(n) / scale


def X(v):
    return Fraction(v)


def add(a, b):
    return rnd(X(a) + X(b))


def sub(a, b):
    return rnd(X(a) - X(b))


def mul(*factors):
    acc = X(factors[0])
    for f in factors[1:]:
        acc = rnd(acc * X(f))
    return acc


def div(a, b):
    return rnd(X(a) / X(b))


def store(v):
    return float(v)  # correctly rounded from the 64-bit value: double rounding


def text(v):
    if math.isnan(v):
        return "nan"
    s = "%.6g" % v
    return re.sub(r"e([+-])(\d+)$", lambda m: "e" + m.group(1) + m.group(2).zfill(3), s)


def no_resistance(step, a, m, r, Vo, g):
    i = 0
    while True:
        x = store(mul(Vo, step, i, math.cos(a)))
        y = store(sub(mul(math.sin(a), Vo, i, step), mul(mul(g, i, step, i, step), 0.5)))
        yield x, y
        i += 1


def linear_resistance(step, a, m, r, Vo, g):
    Vx = store(mul(math.cos(a), Vo))
    Vy = store(mul(math.sin(a), Vo))
    i = 0
    while True:
        E = math.exp(store(div(mul(-r, i, step), m)))
        m_r = div(m, r)
        x_0 = store(add(mul(sub(1, E), mul(m_r, Vx)), 0))
        y_0 = store(sub(add(mul(sub(1, E), mul(m_r, add(mul(m_r, g), Vy))), 0), mul(i, g, step, m_r)))
        yield x_0, y_0
        i += 1


def quadratic_verlet(step, a, m, r, Vo, g):
    Vx0 = store(mul(math.cos(a), Vo))
    Vy0 = store(mul(math.sin(a), Vo))
    x2 = y2 = 0.0
    y1 = store(sub(y2, mul(step, Vy0)))
    x1 = store(sub(x2, mul(step, Vx0)))
    Vxn, Vyn = Vx0, Vy0
    Vn = math.sqrt(store(add(mul(Vxn, Vxn), mul(Vyn, Vyn))))
    while True:
        x3 = store(sub(sub(mul(2, x2), x1), mul(div(r, m), Vn, Vxn, step, step)))
        y3 = store(sub(sub(mul(2, y2), y1), mul(add(mul(div(r, m), Vn, Vyn), g), step, step)))
        Vxn = store(div(sub(x3, x1), mul(2, step)))
        Vyn = store(div(sub(y3, y1), mul(2, step)))
        Vn = math.sqrt(store(add(mul(Vxn, Vxn), mul(Vyn, Vyn))))
        x1, x2, y1, y2 = x2, x3, y2, y3
        yield x3, y3


def linear_verlet(step, a, m, r, Vo, g):
    x_2 = y_2 = 0.0
    Vxn2 = store(mul(math.cos(a), Vo))
    Vyn2 = store(mul(math.sin(a), Vo))
    y_1 = store(sub(y_2, mul(math.sin(a), Vo, step)))
    x_1 = store(mul(-Vo, math.cos(a), step))
    while True:
        x_3 = store(sub(sub(mul(2, x_2), x_1), mul(div(r, m), Vxn2, step, step)))
        y_3 = store(sub(sub(mul(2, y_2), y_1), mul(add(mul(div(r, m), Vyn2), g), step, step)))
        Vxn2 = store(div(sub(x_3, x_1), mul(2, step)))
        Vyn2 = store(div(sub(y_3, y_1), mul(2, step)))
        x_1, x_2, y_1, y_2 = x_2, x_3, y_2, y_3
        yield x_3, y_3


RUNS = [
    ("For method without resistance.txt", "    ", no_resistance),
    ("For method with resistance.txt", "    ", linear_resistance),
    ("For method Verle 1.txt", "   ", quadratic_verlet),
    ("For method Verle 2.txt", "   ", linear_verlet),
]


USAGE = """Usage: reference_files.py STEP ANGLE WEIGHT RESISTANCE SPEED [DIR]

Writes the four trajectory files of the job into DIR (default: the current
directory) from an independent model in exact rational arithmetic, rounded
explicitly to 64 and 53 bits as the program rounds.
"""


def misuse(message):
    sys.stderr.write("reference_files.py: %s\nTry 'reference_files.py --help' for more information.\n" % message)
    sys.exit(2)


def main():
    args = sys.argv[1:]
    if args and args[0] in ("--help", "-h"):
        sys.stdout.write(USAGE)
        return
    if args and args[0] == "--":
        args = args[1:]
    if len(args) not in (5, 6):
        misuse("expected STEP ANGLE WEIGHT RESISTANCE SPEED [DIR], got %d arguments" % len(args))
    try:
        step, degrees, m, r, Vo = (float(v) for v in args[:5])
    except ValueError as e:
        misuse("not a number: %s" % e)
    directory = args[5] if len(args) > 5 else "."
    Pi, g = 3.14159265, 10.0
    a = store(div(mul(degrees, Pi), 180))
    for name, separator, model in RUNS:
        with open(os.path.join(directory, name), "w") as out:
            for x, y in model(step, a, m, r, Vo, g):
                out.write(text(x) + separator + text(y) + "\n")
                if not y >= 0:
                    break


if __name__ == "__main__":
    main()
