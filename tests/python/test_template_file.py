"""The template file and the CSV tables through the core: a round trip that
keeps every number and name, the files the old fronts wrote, and a table
of damaged files, each refused naming the file and the field."""
import csv
import dataclasses
import io
import json
import math
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import tavrin
from tavrin import TemplateFileError

from conftest import DATA, ROOT, bars

OLD = ROOT / "tests" / "data" / "old"


@pytest.fixture(scope="module")
def learned():
    # Step 2, so that a position between two candidates is off the grid.
    return tavrin.learn_template(bars(), verbose=False, num_element=4, subsample_step=2)


HARD_NUMBERS = [0.1 + 0.2, 5e-324, 1.7976931348623157e308, 1 / 3]
HARD_NAMES = ['say "hi".png', "back\\slash.png", "tab\tand\nnewline.png", "Café ✓ 😀.png", "", "a,b.png"]


def test_a_round_trip_keeps_hard_numbers_and_names(learned, tmp_path):
    hard = dataclasses.replace(learned, mean=np.array(HARD_NUMBERS), gain=-np.array(HARD_NUMBERS[::-1]),
                               image_score=np.array([math.nan, -0.0, 1e-310, 2.5e300, -7.0, 1e16]),
                               names=HARD_NAMES)
    tavrin.save(hard, tmp_path / "t.json")
    loaded = tavrin.load(tmp_path / "t.json")
    for name in ("orient", "x", "y", "mean", "gain", "image_score"):
        assert getattr(loaded, name).tobytes() == getattr(hard, name).tobytes(), name
    assert loaded.names == HARD_NAMES and loaded.options == learned.options
    assert loaded.filter == learned.filter
    # Read back and written again: the same bytes.
    tavrin.save(loaded, tmp_path / "again.json")
    assert (tmp_path / "again.json").read_bytes() == (tmp_path / "t.json").read_bytes()
    doc = json.loads((tmp_path / "t.json").read_text(encoding="utf-8"))
    assert doc["elements"][0]["x"] == learned.x[0] + 1 and doc["training"]["imageScore"][0] is None
    tavrin.write_scores_csv(HARD_NAMES, hard.image_score, tmp_path / "scores.csv")
    rows = list(csv.DictReader(io.StringIO((tmp_path / "scores.csv").read_text(encoding="utf-8"), newline="")))
    assert [r["name"] for r in rows] == HARD_NAMES
    assert np.array([float(r["score"]) for r in rows]).tobytes() == hard.image_score.tobytes()


def test_the_csv_tables_go_to_a_path_or_an_open_file(learned, tmp_path):
    tavrin.write_elements_csv(learned, tmp_path / "elements.csv")
    into = io.StringIO()
    tavrin.write_elements_csv(learned, into)
    assert into.getvalue() == (tmp_path / "elements.csv").read_text()
    rows = list(csv.DictReader(into.getvalue().splitlines()))
    assert [int(r["x"]) for r in rows] == list(learned.x + 1) and rows[0]["step"] == "1"


def test_a_file_that_cannot_be_written_raises_os_error(learned, tmp_path):
    for write in (lambda p: tavrin.save(learned, p), lambda p: tavrin.write_elements_csv(learned, p),
                  lambda p: tavrin.write_scores_csv(learned.names, learned.image_score, p)):
        with pytest.raises(OSError, match="missing"):
            write(tmp_path / "missing" / "t.csv")


def test_a_template_that_could_not_be_read_back_is_not_written(learned, tmp_path):
    with pytest.raises(TemplateFileError, match=r"elements\[0\]\.mean"):
        tavrin.save(dataclasses.replace(learned, mean=-learned.mean), tmp_path / "t.json")
    assert not (tmp_path / "t.json").exists()


def edit(change):
    """A damaged copy of the learned template's document, as bytes."""
    def make(text):
        doc = json.loads(text)
        change(doc)
        return json.dumps(doc).encode()
    return make


def element(field, value):
    return edit(lambda d: d["elements"][0].update({field: value}))


def nested(doc):
    doc["elements"][0]["x"] = [[[1]]]


# (name, the damaged bytes made from the good text, words the message must hold)
BAD_FILES = [
    ("truncated", lambda t: t.encode()[:len(t) // 2], "cut short"),
    ("empty", lambda t: b"", "cut short"),
    ("not JSON", lambda t: b"format: tavrin-template\n", "not JSON"),
    ("not UTF-8", lambda t: t.replace('"image 1"', '"image \xff"').encode("latin-1"), "not UTF-8"),
    ("a list", lambda t: b"[1, 2]", "not an object"),
    ("other format", edit(lambda d: d.update(format="other")), "format"),
    ("version 2", edit(lambda d: d.update(version=2)), "version"),
    ("option as text", edit(lambda d: d["options"].update(numOrient="16")), "options.numOrient"),
    ("option out of range", edit(lambda d: d["options"].update(numOrient=0)), "options.numOrient"),
    ("elements not a list", edit(lambda d: d.update(elements={"x": 1})), "elements"),
    ("name not text", edit(lambda d: d["training"].update(names=[1] * 6)), "training.names[0]"),
    ("orient fractional", element("orient", 2.5), "elements[0].orient"),
    ("orient negative", element("orient", -1), "elements[0].orient"),
    ("orient too large", element("orient", 16), "elements[0].orient"),
    ("orient as text", element("orient", "1"), "elements[0].orient"),
    ("x fractional", element("x", 10.5), "elements[0].x"),
    ("x off the grid", element("x", 11), "elements[0].x"),
    ("x beyond the image", element("x", 1000), "elements[0].x"),
    ("x beyond an int", element("x", 2 ** 40), "elements[0].x"),
    ("y zero", element("y", 0), "elements[0].y"),
    ("y fractional", element("y", 12.25), "elements[0].y"),
    ("mean 0", element("mean", 0), "elements[0].mean"),
    ("mean -1", element("mean", -1), "elements[0].mean"),
    ("mean null", element("mean", None), "elements[0].mean"),
    ("mean 1e400", lambda t: t.replace('"mean": ', '"mean": 1e400, "was": ', 1).encode(), "elements[0].mean"),
    ("gain missing", edit(lambda d: d["elements"][0].pop("gain")), "elements[0].gain"),
    ("training missing", edit(lambda d: d.pop("training")), "training"),
    ("option missing", edit(lambda d: d["options"].pop("halfSize")), "options.halfSize"),
    ("unknown option", edit(lambda d: d["options"].update(colour=1)), "options.colour"),
    ("unknown field", edit(lambda d: d["elements"][0].update(weight=1)), "elements[0].weight"),
    ("another filter", edit(lambda d: d["filter"].update(wavelength=3)), "filter.wavelength"),
    ("deep nesting", edit(nested), "elements[0].x"),
    ("scores and names differ", edit(lambda d: d["training"]["imageScore"].pop()), "training.imageScore"),
]


def write_bad(learned, tmp_path, make):
    good = tmp_path / "good.json"
    tavrin.save(dataclasses.replace(learned, names=[f"image {k + 1}" for k in range(6)]), good)
    bad = tmp_path / "bad.json"
    bad.write_bytes(make(good.read_text(encoding="utf-8")))
    return bad


@pytest.mark.parametrize("make, words", [c[1:] for c in BAD_FILES], ids=[c[0] for c in BAD_FILES])
def test_a_bad_template_file_is_refused_naming_the_file_and_the_field(learned, tmp_path, make, words):
    bad = write_bad(learned, tmp_path, make)
    with pytest.raises(TemplateFileError) as caught:
        tavrin.load(bad)
    assert isinstance(caught.value, ValueError)
    message = str(caught.value)
    assert message.startswith(str(bad)) and words in message, message
    done = subprocess.run([sys.executable, "-m", "tavrin", "score", bad, DATA], capture_output=True, text=True)
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr.count("\n") == 1 and done.stderr.startswith("tavrin: error: ") and words in done.stderr


def test_a_huge_file_is_refused_before_it_is_read(tmp_path):
    huge = tmp_path / "huge.json"
    with open(huge, "wb") as f:
        f.truncate((64 << 20) + 1)
    with pytest.raises(TemplateFileError, match="more than 67108864 bytes"):
        tavrin.load(huge)


def test_a_missing_file_or_a_folder_is_an_os_error(tmp_path):
    for path in (tmp_path / "none.json", tmp_path):
        with pytest.raises(OSError, match=str(path)):
            tavrin.load(path)


@pytest.mark.parametrize("folder", sorted(p.name for p in OLD.iterdir() if p.is_dir()))
def test_templates_of_the_old_fronts_load_and_score(folder):
    old = tavrin.load(OLD / folder / "template.json")
    doc = json.loads((OLD / folder / "template.json").read_text(encoding="utf-8"))
    assert old.names == doc["training"]["names"]
    assert list(old.x + 1) == [e["x"] for e in doc["elements"]]
    if folder.endswith("-odd"):
        return  # learned from copies of the images under odd names
    # The old fronts' filters rounded apart in the last digits, so their
    # scores of their own images agree to a few digits, not in every bit.
    scores = tavrin.score_images(old, str(DATA), verbose=False)
    assert [Path(n).name for n in scores.names] == [Path(n).name for n in old.names]
    np.testing.assert_allclose(scores.score, old.image_score, rtol=1e-6)
