"""The package tavrin from python/ and its extension tavrin._core: the
learning core (the "core" sources of src/sources.txt) and its binding. The
metadata are in pyproject.toml."""
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

ROOT = Path(__file__).resolve().parent


def sources_of(group):
    sources = []
    for line in (ROOT / "src" / "sources.txt").read_text().splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == group:
            sources.append(fields[1])
    return sources


core = Pybind11Extension(
    "tavrin._core",
    ["src/python/binding.cpp", *sources_of("core")],
    include_dirs=["."],
    cxx_std=17,
    # No contraction of a*b+c into one rounding: the results must equal the
    # MEX build's bit for bit.
    extra_compile_args=["-O2", "-ffp-contract=off", "-pthread"],
    # The core's libraries: the static ones with their symbols kept inside
    # the module, then the system's shared ones.
    extra_link_args=["-pthread", "-Wl,--exclude-libs,ALL", *(f"-l:lib{lib}.a" for lib in sources_of("lib")),
                     *(f"-l{lib}" for lib in sources_of("dynlib"))],
)

setup(
    package_dir={"": "python"},
    packages=["tavrin"],
    ext_modules=[core],
    # Intermediate files under build/py, beside the project's other builds.
    options={"build": {"build_base": "build/py/setuptools"}},
)
