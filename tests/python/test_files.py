"""write_files: the program's four files byte for byte, into a directory,
by the program's rule for replacing a result."""

import os
import pathlib
import pwd
import subprocess
import tempfile

import pytest

import trajectory
from conftest import run_program


@pytest.mark.parametrize("job", ["0.1 45 1 0.1 10", "0.01 90 0.5 0.5 14.7", "0.1 45 0 0.1 10"])
def test_files_are_the_programs_byte_for_byte(job, program, tmp_path):
    (tmp_path / "program").mkdir()
    (tmp_path / "module").mkdir()
    run_program(program, tmp_path / "program", job)
    names = trajectory.write_files(tmp_path / "module", *map(float, job.split()))
    assert sorted(os.listdir(tmp_path / "module")) == sorted(os.listdir(tmp_path / "program"))
    for name in names:
        path = pathlib.Path(name)
        assert path.read_bytes() == (tmp_path / "program" / path.name).read_bytes(), path.name


def test_old_files_are_replaced_and_nothing_is_left_beside_them(tmp_path):
    trajectory.write_files(tmp_path, 0.1, 45, 1, 0.1, 10)
    before = (tmp_path / "For method Verle 1.txt").read_bytes()
    trajectory.write_files(tmp_path, 0.05, 45, 1, 0.1, 10)
    assert (tmp_path / "For method Verle 1.txt").read_bytes() != before
    assert len(os.listdir(tmp_path)) == 4  # no hidden temporary left


def test_a_missing_directory_is_a_file_not_found_error(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        trajectory.write_files(tmp_path / "nowhere", 0.1, 45, 1, 0.1, 10)
    assert missing.value.filename == str(tmp_path / "nowhere")


# Written as nobody where the tests run as root, who writes anywhere.
KEPT_ASIDE_SCRIPT = """
import sys, trajectory
try:
    trajectory.write_files(sys.argv[1], 0.1, 45, 1, 0.1, 10)
except OSError as e:
    print(e)
    sys.exit(3)
"""


def test_a_directory_that_takes_no_new_file_keeps_the_old_files_and_says_where_the_new_ones_are():
    base = pathlib.Path(tempfile.mkdtemp(prefix="trajectory-python-"))
    try:
        os.chmod(base, 0o755)
        files = base / "files"
        files.mkdir(mode=0o755)
        trajectory.write_files(files, 0.05, 45, 1, 0.1, 10)
        old = {n: (files / n).read_bytes() for n in os.listdir(files)}
        aside = base / "aside"
        aside.mkdir(mode=0o700)
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(aside, nobody.pw_uid, nobody.pw_gid)
        command = ["/usr/bin/python3", "-c", KEPT_ASIDE_SCRIPT, str(files)]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        else:
            os.chmod(files, 0o555)
        done = subprocess.run(command, capture_output=True, text=True, env={**os.environ, "TMPDIR": str(aside)})
        os.chmod(files, 0o755)
        assert done.returncode == 3, done.stdout + done.stderr
        message = done.stdout
        assert "unchanged" in message, message
        for name, content in old.items():
            assert (files / name).read_bytes() == content, name
        kept = [p for p in aside.rglob("For method*")]
        assert len(kept) == 4, message
        assert str(kept[0].parent) in message.replace("\n", " "), message
    finally:
        subprocess.run(["rm", "-rf", str(base)], check=False)


def test_a_cut_flight_is_written_with_a_warning(tmp_path):
    with pytest.warns(RuntimeWarning, match="stops after 100 points"):
        trajectory.write_files(tmp_path, 0.1, 45, 1, -0.9, 16, max_points=100)
    assert len(os.listdir(tmp_path)) == 4
