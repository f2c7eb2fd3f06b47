"""Shared fixtures: the repository, the default images, and Octave with the
Tavrin1 command built into build/py/mex for the tests that compare fronts."""
import os
import shutil
import struct
import subprocess
import zlib
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
DATA = ROOT / "matlab" / "data"
MEX_DIR = ROOT / "build" / "py" / "mex"


def bars(count=6, size=40, seed=3):
    """Images of a dark vertical bar that wanders a pixel or two, on white."""
    rng = np.random.default_rng(seed)
    images = np.ones((count, size, size))
    for image in images:
        column = size // 2 + rng.integers(-2, 3)
        image[8:size - 8, column - 1:column + 2] = 0
    return images


def png_claiming(path, rows, cols):
    """Writes a PNG file whose header claims rows x cols pixels, with a few
    bytes of data; returns its name."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cols, rows, 8, 0, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    return str(path)


def run_octave(script, cwd):
    """Runs Octave code with matlab/ and the built command on the path;
    fails the test with Octave's output when it does not succeed."""
    code = f"addpath('{ROOT / 'matlab'}'); addpath('{MEX_DIR}'); {script}"
    done = subprocess.run(["octave-cli", "--no-gui", "--norc", "--eval", code], cwd=cwd,
                          capture_output=True, text=True, timeout=600)
    # Octave 7 may print a spurious exception notice at exit: the status decides.
    if done.returncode != 0:
        pytest.fail(f"Octave failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


@pytest.fixture(scope="session")
def octave(tmp_path_factory):
    """run(script, cwd) for Octave with a freshly built Tavrin1."""
    if shutil.which("octave-cli") is None:
        # CI installs Octave: there the cross-front tests must run, not skip.
        if os.environ.get("CI"):
            pytest.fail("octave-cli is not installed, and CI must run the tests that compare the fronts")
        pytest.skip("octave-cli is not installed")
    MEX_DIR.mkdir(parents=True, exist_ok=True)
    run_octave(f"make('release', '{MEX_DIR}')", tmp_path_factory.mktemp("make"))
    return run_octave


@pytest.fixture(scope="session")
def distributed_module():
    """The Python package distributed (Dask's cluster)."""
    try:
        import distributed
    except ImportError:
        # CI installs python3-distributed: there the cluster tests must run, not skip.
        if os.environ.get("CI"):
            pytest.fail("the Python package distributed is not installed, and CI must run the cluster tests")
        pytest.skip("the Python package distributed is not installed")
    return distributed


@pytest.fixture(scope="module")
def dask_cluster(distributed_module):
    """A Dask scheduler and two worker processes on 127.0.0.1, each worker
    of one thread: what they run reaches them pickled, as on a real
    cluster, and they import the tavrin of this interpreter."""
    # No dashboard, and the scheduler's web server on a free port, not on a
    # fixed one that another cluster of the machine may hold.
    with distributed_module.LocalCluster(host="127.0.0.1", n_workers=2, processes=True, threads_per_worker=1,
                                         dashboard_address=None,
                                         scheduler_kwargs={"dashboard_address": "127.0.0.1:0"}) as cluster:
        yield cluster
