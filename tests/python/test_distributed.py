"""Scoring and detection on a Dask cluster (client=, tavrin score|detect
--scheduler) give what a local run gives, to the byte: the same scores,
places, boxes, names and order."""
import shutil
import socket
import subprocess
import sys
import time

import numpy as np
import pytest
from PIL import Image

import tavrin
from tavrin.images import ImageError
from tavrin.template import score_with_templates

from conftest import DATA, bars, png_claiming


@pytest.fixture(scope="module")
def client(distributed_module, dask_cluster):
    # Not the default client: the package must name its client wherever it matters.
    with distributed_module.Client(dask_cluster, set_as_default=False) as c:
        yield c


@pytest.fixture(scope="module")
def templates(tmp_path_factory):
    """Two templates of different image sizes, learned and saved."""
    folder = tmp_path_factory.mktemp("templates")
    paths = []
    for name, size in (("small", (48, 56)), ("large", (64, 72))):
        result = tavrin.learn_template(DATA, num_element=10, image_size=size, verbose=False)
        paths.append(folder / f"{name}.json")
        tavrin.save(result, paths[-1])
    return paths


def tavrin_cli(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "tavrin", *map(str, args)], capture_output=True, timeout=300,
                          cwd=cwd)


def first_file():
    return str(sorted(DATA.glob("*.png"))[0])


IMAGES = {
    "folder": lambda: str(DATA),
    "file and arrays": lambda: [first_file(), bars(1, 50)[0], (bars(1, 44, seed=5)[0, :, :, None] * [255, 128, 0])
                                .astype(np.uint8), bars(1, 60)[0] > 0.5],
    "array of images": lambda: bars(9, 40),
}


@pytest.mark.parametrize("images", IMAGES.values(), ids=IMAGES.keys())
def test_scores_on_the_cluster_are_the_local_ones(client, templates, images):
    loaded = [tavrin.load(t) for t in templates]
    here = score_with_templates(loaded, images(), verbose=False)
    there = score_with_templates(loaded, images(), verbose=False, client=client)
    for a, b in zip(here, there):
        assert b.names == a.names
        for field in ("score", "orient", "x", "y", "local_max", "images"):
            x, y = getattr(a, field), getattr(b, field)
            assert (y.dtype, y.shape, y.strides) == (x.dtype, x.shape, x.strides), field
            assert y.tobytes() == x.tobytes(), field
        assert set(b.timing) == {"read", "filter", "score", "total"}
    single = tavrin.score_images(loaded[0], images(), verbose=False, client=client)
    assert single.score.tobytes() == here[0].score.tobytes()


def test_a_file_that_a_worker_cannot_read_fails_as_it_does_here(client, templates, tmp_path):
    broken = png_claiming(tmp_path / "broken.png", 30, 30)
    loaded = tavrin.load(templates[0])
    faults = []
    for on in (None, client):
        with pytest.raises(ImageError) as caught:
            tavrin.score_images(loaded, [first_file(), broken], verbose=False, client=on)
        faults.append(str(caught.value))
    assert faults[0] == faults[1] and broken in faults[0]


@pytest.mark.parametrize("with_two", [False, True], ids=["one template", "two templates"])
def test_score_through_a_scheduler_prints_the_local_table(dask_cluster, templates, tmp_path, with_two):
    # Relative names, run from a folder the workers do not run in: they
    # must get names that they can read, the table the names given.
    shutil.copytree(DATA, tmp_path / "images")
    one = sorted(p.name for p in DATA.glob("*.png"))[3]
    args = [a for t in templates for a in ("--template", t)] if with_two else [templates[1]]
    args += ["images", f"images/{one}"]
    if not with_two:
        args += ["--picture"]
    runs = []
    for extra in ([], ["--scheduler", dask_cluster.scheduler_address]):
        picture = ["here.png" if not extra else "there.png"] if not with_two else []
        done = tavrin_cli("score", *args, *picture, *extra, cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        runs.append(done.stdout)
    assert runs[0].count(b"\n") == len(list(DATA.glob("*.png"))) + 2
    assert runs[1] == runs[0]
    if not with_two:
        assert (tmp_path / "there.png").read_bytes() == (tmp_path / "here.png").read_bytes()


@pytest.mark.parametrize("command", ["score", "detect"])
def test_an_unreachable_scheduler_fails_soon_with_one_line(distributed_module, templates, command):
    with socket.socket() as s:  # a port that was free a moment ago, and that nobody listens on
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    started = time.monotonic()
    done = tavrin_cli(command, templates[0], DATA, "--scheduler", f"tcp://127.0.0.1:{port}")
    assert time.monotonic() - started < 30
    assert done.returncode == 1 and done.stdout == b""
    assert done.stderr.decode() == f"tavrin: error: no Dask scheduler answered at tcp://127.0.0.1:{port} within 10 s\n"


def test_detections_on_the_cluster_are_the_local_ones(client, templates, tmp_path):
    # Pages of demo letters pasted into white: three, so that the chunks of
    # both workers hold detections.
    letters = [np.asarray(tavrin.learn_template(DATA, num_element=1, verbose=False).images[k]) for k in (0, 9, 18)]
    pages = []
    for k, letter in enumerate(letters):
        page = np.ones((160, 200))
        page[20 + 10 * k:100 + 10 * k, 40 + 20 * k:120 + 20 * k] = letter
        pages.append(page)
    template = tavrin.load(templates[1])
    here = tavrin.detect(template, pages, scales=(0.8, 1.25, 1.25))
    there = tavrin.detect(template, pages, scales=(0.8, 1.25, 1.25), client=client)
    assert len(here) >= 3
    for name in ("image", "rank", "score", "row", "col", "height", "width", "scale", "x", "local_max"):
        assert getattr(here, name).tobytes() == getattr(there, name).tobytes(), name
    assert here.name == there.name and here.names == there.names
    # The command line through the scheduler prints the local table.
    folder = tmp_path / "pages"
    folder.mkdir()
    for k, page in enumerate(pages):
        Image.fromarray((page * 255).astype(np.uint8)).save(folder / f"p{k}.png")
    local = tavrin_cli("detect", templates[1], folder, "--scales", "0.8:1.25:1.25")
    remote = tavrin_cli("detect", templates[1], folder, "--scales", "0.8:1.25:1.25", "--scheduler",
                        client.scheduler.address)
    assert local.returncode == 0 and remote.returncode == 0, remote.stderr
    assert remote.stdout == local.stdout and local.stdout.count(b"\n") >= 4
