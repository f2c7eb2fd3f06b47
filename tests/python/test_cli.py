"""The command-line tool, run as a subprocess on the default images."""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from tavrin.options import TABLE

from conftest import DATA, png_claiming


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


USAGE_ERRORS = [
    # (arguments, words of the last line), each refused with the usage of its subcommand
    (("learn", DATA), "--out"),
    (("learn", DATA, "--out", "x", "--image-size", "big"), "is not ROWSxCOLS"),
    (("learn", DATA, "--out", "x", "--num-element", "0"), "option --num-element must be a whole number from 1"),
    (("learn", DATA, "--out", "x", "--half-size", "0"), "option --half-size must be a whole number from 1"),
    (("learn", DATA, "--out", "x", "--threshold", "abc"), "option --threshold must be a real number; got 'abc'"),
    (("learn", DATA, "--out", "x", "--image-size", "1x1"), "option --image-size must be at least"),
    (("learn", DATA, "--out", "x", "--bogus"), "unrecognized arguments: --bogus"),
    (("learn", DATA, "--out", DATA), "is the images folder"),
    (("learn", DATA, "--out", DATA / "FONTS.md" / "out"), "is not a folder"),
    (("score", "t.json", DATA, "--scale", "0"), "'0' is not a whole number of at least 1"),
    (("score", "t.json"), "name the images to score"),
    (("score", "--template", "a.json", "--template", "b.json", DATA, "--picture", "p.png"), "one template"),
]


@pytest.mark.parametrize("args, words", USAGE_ERRORS)
def test_bad_usage_shows_the_usage_of_the_subcommand(tmp_path, args, words):
    done = tavrin(*args, cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.startswith(f"usage: tavrin {args[0]} ") and "Traceback" not in done.stderr
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith(f"tavrin {args[0]}: error:") and words in last
    assert not (tmp_path / "x").exists()


def folder_of(tmp_path, make):
    folder = tmp_path / "images"
    folder.mkdir()
    shutil.copy(DATA / "DejaVuSans.png", folder)
    make(folder)
    return folder


FAILURES = [
    # (arguments, words of the one line), with IMAGES for a folder of one good image and what make adds
    (("learn", DATA / "missing", "--out", "x"), None, "no such folder"),
    (("learn", DATA.parent, "--out", "x", "--quiet"), None, str(DATA.parent)),
    (("learn", "IMAGES", "--out", "x"), lambda d: png_claiming(d / "huge.png", 20000, 20000), "huge.png"),
    (("learn", "IMAGES", "--out", "x"),
     lambda d: (d / "cut.png").write_bytes((DATA / "C059-Roman.png").read_bytes()[:300]), "cut.png"),
    (("learn", "IMAGES", "--out", "x"), lambda d: (d / "bad\nname.png").write_text("text"), "bad\\nname.png"),
    (("score", DATA / "FONTS.md", DATA), None, "FONTS.md is not a template file: not JSON"),
    (("score", "--template", DATA / "missing.json", DATA), None, "No such file or directory"),
    (("score", DATA / "missing.json", DATA / "none.png"), None, "none.png"),
    (("score", DATA / "missing.json", DATA), None, "No such file or directory"),
]


@pytest.mark.parametrize("args, make, words", FAILURES)
def test_a_failure_is_one_line_on_stderr(tmp_path, args, make, words):
    if make is not None:
        args = [folder_of(tmp_path, make) if a == "IMAGES" else a for a in args]
    done = tavrin(*args, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1 and done.stderr.startswith("tavrin: error:"), done.stderr
    assert words in done.stderr


def test_results_stay_when_a_picture_cannot_be_written(tmp_path):
    (tmp_path / "out" / "images.png").mkdir(parents=True)
    done = tavrin("learn", DATA, "--out", tmp_path / "out", "--num-element", 3, "--quiet")
    assert done.returncode == 1 and done.stderr.startswith("tavrin: error: the pictures could not be written")
    for name in ("template.json", "elements.csv", "scores.csv"):
        assert (tmp_path / "out" / name).stat().st_size > 0


@pytest.mark.parametrize("name", ["{k}\nline.png", b"\xff{k}.png"], ids=["newline", "not UTF-8"])
def test_an_odd_file_name_is_learned_and_drawn(tmp_path, name):
    folder = tmp_path / "images"
    folder.mkdir()
    names = [os.fsencode(name).replace(b"{k}", str(k).encode()) for k in range(4)]
    for image, file_name in zip(sorted(DATA.glob("*.png")), names):
        shutil.copy(image, os.path.join(os.fsencode(folder), file_name))
    done = tavrin("learn", folder, "--out", tmp_path / "out", "--num-element", 3, "--quiet")
    assert done.returncode == 0, done.stderr
    text = (tmp_path / "out" / "scores.csv").read_bytes().decode("utf-8", "surrogateescape")
    assert [os.fsencode(Path(s["name"]).name) for s in csv.DictReader(io.StringIO(text))] == names
    assert (tmp_path / "out" / "images.png").stat().st_size > 0


def test_the_option_flags_and_their_help_come_from_the_core():
    help_text = tavrin("learn", "--help").stdout
    for o in TABLE:
        if o.snake != "verbose":
            assert "--" + o.snake.replace("_", "-") in help_text, o.snake
    assert "max(1, round(n/20))" in help_text and "--quiet" in help_text


def test_score_with_two_templates_and_images_in_folders_and_files(learned, tmp_path):
    out, _ = learned
    shutil.copy(out / "template.json", tmp_path / "letters.json")
    # Another image size, so that each template resizes the images read once.
    done = tavrin("learn", DATA, "--out", tmp_path / "small", "--num-element", 5, "--image-size", "40x40",
                  "--no-pictures", "--quiet")
    assert done.returncode == 0, done.stderr
    shutil.copy(tmp_path / "small" / "template.json", tmp_path / "small.json")
    one = DATA / "FreeMono.png"
    done = tavrin("score", "--template", tmp_path / "letters.json", "--template", tmp_path / "small.json", one, DATA)
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout)))
    assert rows[0] == ["image", "name", "letters", "small"]
    assert [r[1] for r in rows[1:]] == [str(one)] + [s["name"] for s in csv.DictReader(
        io.StringIO((out / "scores.csv").read_text()))]
    # Each column as the template alone scores the images, to the bit.
    for column, template in ((2, tmp_path / "letters.json"), (3, tmp_path / "small.json")):
        alone = tavrin("score", template, one, DATA)
        assert [r[2] for r in csv.reader(io.StringIO(alone.stdout))][1:] == [r[column] for r in rows[1:]]
    training = [r[2] for r in csv.reader(io.StringIO((tmp_path / "small" / "scores.csv").read_text()))][1:]
    assert [r[3] for r in rows[2:]] == training


def test_no_pictures_writes_the_results_only_and_a_cut_grid_says_so(tmp_path):
    done = tavrin("learn", DATA, "--out", tmp_path / "bare", "--num-element", 3, "--no-pictures", "--quiet")
    assert done.returncode == 0 and done.stderr == ""
    assert sorted(p.name for p in (tmp_path / "bare").iterdir()) == ["elements.csv", "scores.csv", "template.json"]
    done = tavrin("learn", DATA, "--out", tmp_path / "cut", "--num-element", 3, "--max-tiles", 4, "--quiet")
    assert done.returncode == 0
    assert done.stderr == f"tavrin: warning: {tmp_path / 'cut' / 'images.png'} shows 4 of 27 images (max_tiles)\n"
    done = tavrin("score", tmp_path / "cut" / "template.json", DATA, "--picture", tmp_path / "p.png", "--max-tiles", 5)
    assert done.returncode == 0 and done.stderr == f"tavrin: warning: {tmp_path / 'p.png'} shows 5 of 27 images " \
        "(max_tiles)\n"
