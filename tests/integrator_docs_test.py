"""The documents that list the study's integrators hold every row of its
table, with the figures the tool gives: --help (drawn from the table),
the manual's list and README's table of classic integrators, whose
fitted orders are what trajectory-study --classic prints for 45 1 0.1 10.

    integrator_docs_test.py TRAJECTORY_STUDY SOURCE_DIR
"""

import csv
import io
import pathlib
import re
import subprocess
import sys

study, source = sys.argv[1], pathlib.Path(sys.argv[2])
failures = []


def check(what, ok):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def run(*arguments):
    return subprocess.run([study, *arguments], capture_output=True, text=True, check=True).stdout


rows = list(csv.DictReader(io.StringIO(run("--csv", "--classic", "--steps", "0.1", "45", "1", "0.1", "10"))))
names = list(dict.fromkeys(re.sub(r"-(quadratic|linear)$", "", r["method"]) for r in rows))
names.remove("verlet")
check("the study has classic rows", len(names) >= 1)

help_text = " ".join(run("--help").split())
manual = (source / "docs/man/trajectory-study.1").read_text()
readme = (source / "README.md").read_text()
table = {m.group(1): [c.strip() for c in m.group(2).split("|")]
         for m in re.finditer(r"^\| `([a-z0-9-]+)` \|(.*)\|$", readme, re.M)}

fitted = {}
for m in re.finditer(r"^  ([a-z0-9-]+): ([0-9.]+) \(steps", run("--classic", "45", "1", "0.1", "10"), re.M):
    fitted[m.group(1)] = m.group(2)

for name in names:
    said = re.search(re.escape(name) + r" \(([^()]*(?:\([^()]*\))?[^()]*), order ([0-9.]+), "
                     r"(?:stable while step \(r/m\) F < ([0-9.]+)|no stability limit)\)", help_text)
    check(f"--help lists {name} with its order", said is not None)
    check(f"the manual lists {name}-LAW", (".B " + name.replace("-", "\\-") + "\\-\\fILAW") in manual)
    check(f"README's table has a row for {name}", name in table)
    if said is None or name not in table:
        continue
    _, order, limit = said.groups()
    cells = table[name]
    check(f"README's formal order of {name} is the tool's ({order})", cells[1] == order)
    check(f"README's stability limit of {name} is the tool's ({limit or 'none'})", cells[2] == (limit or "none"))
    for law, cell in (("quadratic", cells[3]), ("linear", cells[4])):
        tool = fitted.get(f"{name}-{law}")
        check(f"README's fitted order of {name}-{law} is the tool's ({tool})", cell == tool)

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
