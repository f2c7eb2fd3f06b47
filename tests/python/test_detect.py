"""Detection from Python, the command line and Octave: the demo template
finds demo letters pasted into pages, every front writes the same CSV bytes,
the pictures show the boxes, and bad options and images are refused with
one line each."""
import csv
import io
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import tavrin
from tavrin.images import ImageError
from tavrin.options import OptionError

from conftest import DATA

# (demo image index, row, col, side) of the letters pasted into each page.
PAGES = [[(0, 20, 30, 80), (7, 150, 210, 120)], [(14, 30, 250, 56)], []]


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """Three pages as PNG files in a folder, and the template learned from
    the demo images, saved."""
    folder = tmp_path_factory.mktemp("pages")
    letters = sorted(DATA.glob("*.png"))
    for k, pastes in enumerate(PAGES):
        page = np.full((300, 400), 255, np.uint8)
        for image, row, col, side in pastes:
            letter = np.asarray(Image.open(letters[image]).convert("L").resize((side, side), Image.LANCZOS))
            page[row:row + side, col:col + side] = np.minimum(page[row:row + side, col:col + side], letter)
        Image.fromarray(page).save(folder / f"page{k + 1}.png")
    template = tavrin.learn_template(DATA, verbose=False)
    tavrin.save(template, folder.parent / "template.json")
    return folder, template


def cli(*args):
    return subprocess.run([sys.executable, "-m", "tavrin", *map(str, args)], capture_output=True, text=True,
                          timeout=300)


def test_the_pasted_letters_are_found_where_and_as_large_as_they_are(pages):
    folder, template = pages
    d = tavrin.detect(template, folder)
    assert d.names == ["page1.png", "page2.png", "page3.png"]
    assert list(d.image) == [0, 0, 1] and list(d.rank) == [1, 2, 1], "one box per letter, none on the empty page"
    for i, (image, rank) in enumerate(zip(d.image, d.rank)):
        truth = PAGES[image]
        centre = (d.row[i] + d.height[i] / 2, d.col[i] + d.width[i] / 2)
        assert any(abs(centre[0] - (r + s / 2)) < 0.15 * s and abs(centre[1] - (c + s / 2)) < 0.15 * s
                   and 0.8 < d.height[i] / s < 1.25 for _, r, c, s in truth), (image, rank)
    assert (d.score >= d.threshold).all() and d.threshold == pytest.approx(np.median(template.image_score) / 2)
    # The reported score is score_images' score of the box.
    page = np.asarray(Image.open(folder / "page1.png"), float) / 255
    box = page[d.row[0]:d.row[0] + d.height[0], d.col[0]:d.col[0] + d.width[0]]
    assert tavrin.score_images(template, [box], verbose=False).score[0] == d.score[0]


def test_the_command_line_and_write_detections_csv_give_the_same_bytes(pages, tmp_path):
    folder, template = pages
    done = cli("detect", folder.parent / "template.json", folder, "--max-detections", 1)
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader(io.StringIO(done.stdout)))
    assert [(r["image"], r["name"], r["rank"]) for r in rows] == [("1", "page1.png", "1"), ("2", "page2.png", "1")]
    d = tavrin.detect(template, folder, max_detections=1)
    tavrin.write_detections_csv(d, tmp_path / "d.csv")
    assert (tmp_path / "d.csv").read_text() == done.stdout
    assert int(rows[0]["row"]) == d.row[0] + 1 and float(rows[0]["score"]) == d.score[0]
    # A table that pandas and spreadsheets read: the columns as a dict.
    assert list(d.table()) == ["image", "name", "rank", "score", "row", "col", "height", "width", "scale"]


def test_pictures_show_each_page_with_its_boxes(pages, tmp_path):
    folder, template = pages
    done = cli("detect", folder.parent / "template.json", folder, "--picture", tmp_path / "pictures", "--scale", 2)
    assert done.returncode == 0, done.stderr
    files = sorted(p.name for p in (tmp_path / "pictures").iterdir())
    assert files == ["1-page1.png", "2-page2.png", "3-page3.png"]
    picture = np.asarray(Image.open(tmp_path / "pictures" / "1-page1.png"))
    assert picture.shape == (600, 800, 3)
    box_blue = (picture[..., 2] == 200) & (picture[..., 0] == 0)
    assert box_blue.sum() > 1000 and not (np.asarray(Image.open(tmp_path / "pictures" / "3-page3.png"))[..., 2]
                                          == 200).any()


@pytest.mark.parametrize("flags, words", [
    (["--scales", "1:0.5:1.2"], "option --scales is an empty range"),
    (["--scales", "0.5:2:0"], "STEP above 1"),
    (["--scales", "0.5:2"], "is not MIN:MAX:STEP"),
    (["--threshold", "nan"], "option --threshold must be a number; got NaN"),
    (["--max-detections", "0"], "option --max-detections must be a whole number"),
    (["--slants", "0,0"], "option --slants must differ from each other; got 0 twice"),
    (["--slants", "0,2"], "option --slants must be numbers from -1 to 1; got 2"),
])
def test_bad_options_exit_2_with_the_usage_and_the_flag(pages, flags, words):
    folder, _ = pages
    done = cli("detect", folder.parent / "template.json", folder, *flags)
    assert done.returncode == 2 and words in done.stderr and "usage: tavrin detect" in done.stderr
    assert "Traceback" not in done.stderr


def test_bad_input_from_python_is_refused_clearly(pages):
    _, template = pages
    with pytest.raises(ImageError, match="smaller than the template's 80 x 80 window at every scale"):
        tavrin.detect(template, [np.ones((30, 300))])
    with pytest.raises(OptionError, match="scales") as raised:
        tavrin.detect(template, [np.ones((100, 100))], scales=(2, 1, 1.5))
    assert raised.value.option == "scales"
    with pytest.raises(TypeError, match="scales must be"):
        tavrin.detect(template, [np.ones((100, 100))], scales=1)
    with pytest.raises(TypeError, match="slants must be a sequence of real numbers"):
        tavrin.detect(template, [np.ones((100, 100))], slants=[0, "0.2"])


def test_octave_finds_the_same_and_writes_the_same_bytes(pages, octave, tmp_path):
    # Over two slants and without a threshold, so that some boxes lean: the
    # pictures, which draw them leaning, are the same bytes too.
    folder, template = pages
    done = cli("detect", folder.parent / "template.json", folder, "--slants", "0,0.2", "--threshold=-inf",
               "--picture", tmp_path / "cli")
    assert done.returncode == 0, done.stderr
    assert set(tavrin.detect(template, folder, slants=(0, 0.2), threshold=-np.inf).slant) == {0, 0.2}
    octave(f"r = readTemplate('{folder.parent / 'template.json'}'); "
           f"d = detectTemplate(r, '{folder}', 'slants', [0 0.2], 'threshold', -Inf); "
           f"writeDetectionsCsv(d, 'octave.csv'); drawDetections(r, '{folder}', d, 'pictures');", tmp_path)
    assert (tmp_path / "octave.csv").read_text() == done.stdout
    names = ["1-page1.png", "2-page2.png", "3-page3.png"]
    assert sorted(p.name for p in (tmp_path / "pictures").iterdir()) == names
    for name in names:
        assert (tmp_path / "pictures" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
