"""The package tavrin from python/ and its extension tavrin._core: the
core (the "core" and "libdata" sources of src/sources.txt), the binding (its
"python" sources) and the core's libraries, linked as the CMake build links
them: statically from the copies src/libs/copy_libs.sh makes, with their
symbols kept inside the module. The metadata are in pyproject.toml."""
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# The sources compiled side by side: TAVRIN_BUILD_JOBS at once, 6 by default.
ParallelCompile("TAVRIN_BUILD_JOBS", default=6).install()


def sources(group):
    """The entries of one group of src/sources.txt, in their order."""
    entries = []
    for line in (ROOT / "src" / "sources.txt").read_text().splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == group:
            entries.append(fields[1])
    return entries


core = Pybind11Extension(
    "tavrin._core",
    [*sources("python"), *sources("core"), *sources("libdata")],
    include_dirs=[".", *(f"/usr/include/{folder}" for folder in sources("include"))],
    cxx_std=17,
    # No contraction of a*b+c into one rounding: the results must equal the
    # MEX build's bit for bit.
    extra_compile_args=["-O2", "-ffp-contract=off", "-pthread"],
    # After the objects, so that the archives resolve what they use, with
    # their symbols kept inside the module.
    extra_link_args=["-pthread", "-Wl,--exclude-libs,ALL", *(f"-l:lib{name}.a" for name in sources("lib"))],
)


class BuildExt(build_ext):
    """Links the copies of the static libraries, made beside the objects."""

    def run(self):
        folder = Path(self.build_temp) / "libs"
        subprocess.run(["sh", str(ROOT / "src" / "libs" / "copy_libs.sh"), str(folder)], check=True)
        for extension in self.extensions:
            extension.library_dirs.append(str(folder))
        super().run()


setup(
    package_dir={"": "python"},
    packages=["tavrin"],
    ext_modules=[core],
    cmdclass={"build_ext": BuildExt},
    # Intermediate files under build/py, beside the project's other builds.
    options={"build": {"build_base": "build/py/setuptools"}},
)
