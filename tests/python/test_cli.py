"""The command-line tool, run as a subprocess on the default images."""
import csv
import io
import json
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import DATA


def tavrin(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "tavrin", *map(str, args)], capture_output=True, text=True,
                          timeout=300, cwd=cwd)


@pytest.fixture(scope="module")
def learned(tmp_path_factory):
    out = tmp_path_factory.mktemp("learned")
    done = tavrin("learn", DATA, "--out", out, "--num-element", 12, "--image-size", "64x72", "--order", "descend")
    assert done.returncode == 0, done.stderr
    return out, done


def test_learn_writes_the_template_the_tables_and_the_pictures(learned):
    out, done = learned
    assert done.stdout.count(" --> ") == 12 and "Timing:" in done.stdout
    doc = json.loads((out / "template.json").read_text())
    assert doc["options"]["imageSize"] == [64, 72] and len(doc["elements"]) == 12
    elements = list(csv.DictReader(io.StringIO((out / "elements.csv").read_text())))
    assert [int(e["x"]) for e in elements] == [e["x"] for e in doc["elements"]]
    assert [float(e["mean"]) for e in elements] == [e["mean"] for e in doc["elements"]]
    scores = list(csv.DictReader(io.StringIO((out / "scores.csv").read_text())))
    assert [float(s["score"]) for s in scores] == doc["training"]["imageScore"]
    assert [Path(s["name"]).name for s in scores] == sorted(p.name for p in DATA.glob("*.png"))
    assert [int(s["image"]) for s in scores] == list(range(1, len(scores) + 1))
    for picture in ("template", "images", "steps", "scores"):
        assert (out / f"{picture}.png").stat().st_size > 0


def test_score_prints_the_training_scores_as_learn_wrote_them(learned, tmp_path):
    out, _ = learned
    done = tavrin("score", out / "template.json", DATA, "--picture", tmp_path / "scored.png", "--max-tiles", 4)
    assert done.returncode == 0, done.stderr
    assert done.stdout == (out / "scores.csv").read_text()
    assert (tmp_path / "scored.png").stat().st_size > 0


def test_the_console_script_is_installed():
    script = Path(sys.executable).parent / "tavrin"
    done = subprocess.run([str(script), "score", "--help"], capture_output=True, text=True)
    assert done.returncode == 0 and "TEMPLATE.json" in done.stdout


@pytest.mark.parametrize("args, status, words", [
    ((), 2, "the following arguments are required"),
    (("learn", DATA), 2, "--out"),
    (("learn", DATA, "--out", "x", "--image-size", "big"), 2, "is not ROWSxCOLS"),
    (("learn", DATA, "--out", "x", "--num-element", "0"), 2, "--num-element must be a whole number from 1"),
    (("learn", DATA, "--out", "x", "--bogus"), 2, "unrecognized arguments: --bogus"),
    (("score", "t.json", DATA, "--scale", "0"), 2, "'0' is not a whole number of at least 1"),
    (("learn", DATA / "missing", "--out", "x"), 1, "no such folder"),
    (("learn", DATA.parent, "--out", "x", "--quiet"), 1, "holds no image files"),
    (("score", DATA / "FONTS.md", DATA), 1, "is not JSON"),
    (("score", DATA / "missing.json", DATA), 1, "No such file or directory"),
])
def test_bad_usage_and_failures_give_one_clear_line(tmp_path, args, status, words):
    done = tavrin(*args, cwd=tmp_path)
    assert done.returncode == status
    assert words in done.stderr and "Traceback" not in done.stderr
    assert done.stderr.strip().splitlines()[-1].startswith(("tavrin: error:", "tavrin learn: error:",
                                                          "tavrin score: error:"))
