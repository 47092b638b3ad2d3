"""The native part of the Python module is built by the project's CMake
(the same sources and flags as the program's): setuptools only asks for
it and places it in the package."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).resolve()
        with tempfile.TemporaryDirectory(prefix="trajectory-python-build-") as build:
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DTRAJECTORY_BUILD_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--target", "_trajectory", "-j", str(os.cpu_count() or 1)],
                           check=True, stdout=subprocess.DEVNULL)
            built = next(pathlib.Path(build, "python", "trajectory").glob("_trajectory*.so"))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, target)


setup(ext_modules=[Extension("trajectory._trajectory", sources=[])], cmdclass={"build_ext": CMakeBuild})
