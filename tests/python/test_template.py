"""learn_template, score_images, the template file and the pictures on small
synthetic sets and on the default images."""
import dataclasses
import json

import numpy as np
import pytest
from PIL import Image

import tavrin
from tavrin.frontend import element_symbols
from tavrin.options import OptionError, template_options
from tavrin.pictures import _step_tiles

from conftest import DATA


def bars(count=6, size=40, seed=3):
    """Images of a dark vertical bar that wanders a pixel or two, on white."""
    rng = np.random.default_rng(seed)
    images = np.ones((count, size, size))
    for image in images:
        column = size // 2 + rng.integers(-2, 3)
        image[8:size - 8, column - 1:column + 2] = 0
    return images


@pytest.mark.parametrize("mode", [dict(likelihood_mode=1), dict(likelihood_mode=0, threshold=0.5)])
def test_scoring_the_training_images_gives_their_scores_bit_for_bit(mode):
    r = tavrin.learn_template(str(DATA), verbose=False, num_element=20, **mode)
    s = tavrin.score_images(r, str(DATA), verbose=False)
    assert s.score.tobytes() == r.image_score.tobytes()
    assert s.names == r.names and s.orient.shape == (len(r.names), 20)
    # Where each image found the elements is where it drew them.
    for i in range(len(r.names)):
        drawn = r.image_sketches[i] > 0
        assert drawn[s.x[i, s.local_max[i] > 0], s.y[i, s.local_max[i] > 0]].all()


def test_scores_of_other_images_rank_them():
    r = tavrin.learn_template(bars(), verbose=False, num_element=6)
    blank = np.ones((40, 40))
    s = tavrin.score_images(r, [bars(count=1, seed=9)[0], blank])
    assert s.score[0] > s.score[1]
    assert s.names == ["image 1", "image 2"]


def test_a_saved_template_loads_and_scores_alike(tmp_path):
    r = tavrin.learn_template(bars(), verbose=False, num_element=5, image_size=(40, 40))
    tavrin.save(r, tmp_path / "t.json")
    doc = json.loads((tmp_path / "t.json").read_text())
    assert doc["format"] == "tavrin-template" and doc["version"] == 1
    assert doc["options"]["imageSize"] == [40, 40] and doc["options"]["halfSize"] == 2
    assert doc["elements"][0]["x"] == r.x[0] + 1
    loaded = tavrin.load(tmp_path / "t.json")
    for name in ("orient", "x", "y", "mean", "gain", "image_score"):
        assert getattr(loaded, name).tobytes() == getattr(r, name).tobytes(), name
    assert loaded.options == r.options and loaded.names == r.names
    assert tavrin.score_images(loaded, bars()).score.tobytes() == r.image_score.tobytes()


@pytest.mark.parametrize("change, words", [
    (lambda d: d.update(format="other"), "not a tavrin-template file of version 1"),
    (lambda d: d.update(version=2), "not a tavrin-template file of version 1"),
    (lambda d: d["options"].update(numOrient=0), "option num_orient must be a whole number from 1"),
    (lambda d: d["options"].update(colour=1), "unknown option 'colour'"),
    (lambda d: d["filter"].update(wavelength=3), "wavelength differs"),
    (lambda d: d["elements"][0].pop("gain"), "element 0 lacks the field 'gain'"),
    (lambda d: d["training"]["imageScore"].pop(), "6 names but 5 scores"),
])
def test_a_damaged_template_file_is_refused(tmp_path, change, words):
    r = tavrin.learn_template(bars(), verbose=False, num_element=3)
    doc = tavrin.template_file.template_document(r)
    change(doc)
    (tmp_path / "t.json").write_text(json.dumps(doc))
    with pytest.raises(ValueError, match=words):
        tavrin.load(tmp_path / "t.json")


def test_defaults_scale_with_the_image_size_and_given_options_win():
    rule = {40: (1, 2, 2), 80: (1, 4, 3), 150: (2, 8, 3), 300: (3, 15, 4)}
    for n, (step, half, shift) in rule.items():
        o = template_options(image_size=(n, n + 20))
        assert (o["subsample_step"], o["half_size"], o["location_shift_limit"]) == (step, half, shift), n
    o = template_options(image_size=(300, 300), subsample_step=1, half_size=3)
    assert (o["subsample_step"], o["half_size"], o["location_shift_limit"]) == (1, 3, 11)


@pytest.mark.parametrize("options, error, words", [
    (dict(num_element=0), OptionError, "option num_element must be a whole number from 1"),
    (dict(num_element=2.5), OptionError, "num_element"),
    (dict(threshold=6), OptionError, "option threshold must be a number above 0 and below 6"),
    (dict(likelihood_mode=0, threshold=3), OptionError, "below 2.44949"),
    (dict(orient_shift_limit=8), OptionError, "option orient_shift_limit must be at most (num_orient-1)/2"),
    (dict(image_size=(6, 6)), OptionError, "at least 7 by 7 for half_size 1"),
    (dict(image_size=(80,)), OptionError, "image_size must be two whole numbers"),
    (dict(saturation="6"), OptionError, "saturation must be a real number"),
    (dict(numElement=3), TypeError, "unknown option 'numElement'"),
])
def test_bad_options_are_refused_by_name(options, error, words):
    with pytest.raises(error) as caught:
        tavrin.learn_template(bars(), **options)
    assert words in str(caught.value)


def test_bad_images_are_refused(tmp_path):
    (tmp_path / "not.png").write_text("no picture")
    cases = [([], "no images were given"), (str(tmp_path / "none.png"), "no such file"),
             (str(tmp_path / "not.png"), "cannot read"), ([np.ones((1, 5))], "at least 2x2"),
             ([np.full((5, 5), np.nan)], "not finite"), (str(DATA / "FONTS.md"), "cannot read")]
    for images, words in cases:
        with pytest.raises(ValueError, match=words):
            tavrin.learn_template(images, verbose=False)


def test_pictures_are_written_labelled_and_in_8_bits(tmp_path):
    r = tavrin.learn_template(bars(count=5) * 255, verbose=False, num_element=4, image_size=(40, 40))
    files = tavrin.write_pictures(r, tmp_path / "out", scale=2, order="descend")
    template = Image.open(files["template"])
    assert template.size == (80, 80) and template.mode == "L"
    images = np.asarray(Image.open(files["images"]))
    # Five tiles of 80 x 80 in three columns and two rows, each under a
    # light strip that holds its label, 2 pixels between them.
    assert images.dtype == np.uint8 and images.shape[1] == 3 * 82 - 2
    strip = int(np.argmin(np.all(images[:, 0] == 224, axis=1)))
    assert images.shape[0] == 2 * (strip + 82) - 2
    assert images[:strip, :80].min() < 100  # the label's text
    # Images in 0..255 are shown by their own range: the bars stay dark.
    assert images[strip:strip + 80, :80].min() < 120
    steps = Image.open(files["steps"])
    assert steps.mode == "RGB" and steps.size[0] == 2 * 82 - 2
    assert Image.open(files["scores"]).size == (560, 300)


def test_scored_images_are_drawn_as_the_core_draws_the_training_images(tmp_path):
    r = tavrin.learn_template(str(DATA), verbose=False, num_element=15, deformed_draw_count=9)
    s = tavrin.score_images(r, str(DATA), verbose=False)
    sketches = tavrin.draw_scored_images(r, s, tmp_path / "scored.png", max_tiles=9, order="ascend")
    assert sketches.tobytes() == r.image_sketches.tobytes()
    assert Image.open(tmp_path / "scored.png").size[0] == 3 * (4 * 80 + 4) - 4


def test_steps_name_an_element_selected_again():
    r = tavrin.learn_template(bars(), verbose=False, num_element=3)
    again = dataclasses.replace(r, orient=r.orient[[0, 1, 0]], x=r.x[[0, 1, 0]], y=r.y[[0, 1, 0]])
    symbols = element_symbols(16, r.options["half_size"])
    tiles, labels = _step_tiles(again, symbols, 64)
    assert labels == [["1"], ["2"], ["3 = 1"]]
    # The newest element in red over the earlier ones in black.
    assert (tiles[1][:, :, 0] > tiles[1][:, :, 1]).any()
    tiles, labels = _step_tiles(r, symbols, 2)
    assert labels == [["1"], ["3"]]
