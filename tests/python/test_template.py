"""learn_template, score_images, the template file and the pictures on small
synthetic sets and on the default images."""
import dataclasses
import json
import os
import signal
import threading
import time

import numpy as np
import pytest
from PIL import Image

import tavrin
from tavrin import _core
from tavrin.images import ImageError
from tavrin.options import OptionError, template_options

from conftest import DATA, bars, png_claiming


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


def test_defaults_scale_with_the_image_size_and_given_options_win():
    rule = {40: (1, 2, 2), 80: (1, 4, 3), 150: (2, 8, 3), 300: (3, 15, 4)}
    for n, (step, half, shift) in rule.items():
        o = template_options(image_size=(n, n + 20))
        assert (o["subsample_step"], o["half_size"], o["location_shift_limit"]) == (step, half, shift), n
    o = template_options(image_size=(300, 300), subsample_step=1, half_size=3)
    assert (o["subsample_step"], o["half_size"], o["location_shift_limit"]) == (1, 3, 11)


BAD_OPTIONS = [
    # (options, exception, words of the message)
    (dict(half_size=0), OptionError, "option half_size must be a whole number from 1 to 23169; got 0"),
    (dict(num_element=0), OptionError, "option num_element must be a whole number from 1"),
    (dict(num_element=2.5), OptionError, "num_element must be a whole number from 1 to 2147483647; got 2.5"),
    (dict(num_orient=float("nan")), OptionError, "num_orient must be a whole number from 1 to 46340; got NaN"),
    (dict(subsample_step=True), OptionError, "option subsample_step must be a real number; got True"),
    (dict(threshold=6), OptionError, "option threshold must be a number above 0 and below 6"),
    (dict(threshold=3, likelihood_mode=0), OptionError, "below 2.44948974"),
    (dict(orient_shift_limit=8), OptionError, "option orient_shift_limit must be at most (num_orient-1)/2"),
    (dict(image_size=(6, 6)), OptionError, "at least 7 by 7 for half_size 1"),
    (dict(image_size=(80,)), OptionError, "option image_size must be two whole numbers"),
    (dict(image_size=(0, 80)), OptionError, "option image_size must be two whole numbers"),
    (dict(image_size="80x80"), OptionError, "option image_size must be a real number; got '80x80'"),
    (dict(saturation="6"), OptionError, "option saturation must be a real number; got '6'"),
    (dict(verbose=2), OptionError, "option verbose must be 0 or 1; got 2"),
    (dict(colour=1), TypeError, "unknown option 'colour'; the options are num_orient, half_size"),
    (dict(threads=0), ValueError, "threads must be at least 1; got 0"),
    (dict(threads=1.5), TypeError, "threads must be an integer"),
]


@pytest.mark.parametrize("options, error, words", BAD_OPTIONS, ids=[str(o) for o, _, _ in BAD_OPTIONS])
def test_bad_options_are_refused_by_name(options, error, words):
    with pytest.raises(error) as caught:
        tavrin.learn_template(bars(), **options)
    assert words in str(caught.value)
    if error is OptionError:
        assert caught.value.option == next(iter(options))


def truncated_png(path):
    Image.fromarray(np.random.default_rng(4).integers(0, 256, (40, 40), dtype=np.uint8)).save(path)
    path.write_bytes(path.read_bytes()[:800])
    return str(path)


def text_file(path):
    path.write_text("no picture")
    return str(path)


# (name, images made in an empty folder d, words the message must hold: the
# file or image at fault, or what is wrong with the images as given)
BAD_IMAGES = [
    ("empty list", lambda d: [], "no images"),
    ("empty folder", lambda d: str(d), "{d}"),
    ("missing file", lambda d: str(d / "none.png"), "none.png"),
    ("not an image", lambda d: text_file(d / "not.png"), "not.png"),
    ("truncated", lambda d: [np.ones((8, 8)), truncated_png(d / "cut.png")], "cut.png"),
    ("folder in a list", lambda d: [str(d)], "{d}"),
    ("20000 x 20000 header", lambda d: png_claiming(d / "huge.png", 20000, 20000), "huge.png"),
    ("1 x 1", lambda d: [np.ones((1, 1))], "image 1"),
    ("1 x 5", lambda d: [np.ones((5, 5)), np.ones((1, 5))], "image 2"),
    ("NaN pixels", lambda d: [np.ones((5, 5)), np.full((5, 5), np.nan)], "image 2"),
    ("four channels", lambda d: [np.ones((5, 5, 4))], "image 1"),
    ("complex", lambda d: [np.ones((5, 5), dtype=complex)], "image 1"),
    ("text", lambda d: [np.array([["a", "b"], ["c", "d"]])], "image 1"),
    ("one 2-D array", lambda d: np.ones((5, 5)), "pass a list"),
    ("a number", lambda d: 42, "images must be"),
]


@pytest.mark.parametrize("make, words", [c[1:] for c in BAD_IMAGES], ids=[c[0] for c in BAD_IMAGES])
def test_bad_images_are_refused_naming_the_file_or_image(tmp_path, make, words):
    with pytest.raises(ImageError) as caught:
        tavrin.learn_template(make(tmp_path), verbose=False)
    assert words.format(d=tmp_path) in str(caught.value)


def test_arrays_of_any_type_and_layout_read_alike():
    rng = np.random.default_rng(1)
    u8 = (rng.random((3, 30, 40)) * 255).astype(np.uint8)
    want, names, options = _core.read_images(list(u8 / 255.0), {})
    assert names == ["image 1", "image 2", "image 3"] and options["image_size"] == (30, 40)
    flipped = u8[:, ::-1].copy()
    spread = np.zeros((3, 60, 80), dtype=np.uint8)
    spread[:, ::2, ::2] = u8
    forms = {"3-D array": u8, "list": list(u8), "Fortran order": [np.asfortranarray(i) for i in u8],
             "negative strides": flipped[:, ::-1], "every other pixel": spread[:, ::2, ::2],
             # k * 257 / 65535 and k * 0x01010101 / (2^32 - 1) are k / 255, rounded alike
             "big-endian 16 bits": u8.astype(">u2") * 257, "32 bits": [i.astype(np.uint32) * 0x01010101 for i in u8],
             "float16": [(i / 255.0).astype(np.float16) for i in u8]}
    for form, images in forms.items():
        gray, _, _ = _core.read_images(images, {})
        if form == "float16":
            np.testing.assert_allclose(gray, want, rtol=0, atol=1e-3, err_msg=form)
        else:
            assert gray.tobytes() == want.tobytes(), form


def test_a_run_gives_the_same_bytes_on_one_thread_and_on_four():
    one = tavrin.learn_template(str(DATA), verbose=False, num_element=20, threads=1)
    four = tavrin.learn_template(str(DATA), verbose=False, num_element=20, threads=4)
    for field in ("orient", "x", "y", "mean", "gain", "image_score", "template_sketch", "image_sketches",
                  "step_sketches", "images"):
        assert getattr(one, field).tobytes() == getattr(four, field).tobytes(), field
    assert set(one.timing) == {"read", "filter", "select", "total"}
    assert one.timing["total"] >= one.timing["read"] + one.timing["filter"] + one.timing["select"] * 0.99


def test_the_core_prints_and_counts_through_the_callbacks():
    lines, counts = [], []
    out = _core.learn_template(bars(count=4), {"num_element": 3}, 2, lines.append, lambda *c: counts.append(c))
    assert [line for line in lines if " --> " in line] == [
        f"{k}:  (orient = {o}   x = {x + 1}   y = {y + 1}) --> {m:.6f}\n"
        for k, (o, x, y, m) in enumerate(zip(out["orient"], out["x"], out["y"], out["mean"]))]
    assert lines[-1].startswith("Timing: read ")
    assert ("reading", 4, 4) in counts and ("filtering", 4, 4) in counts
    quiet_lines, quiet_counts = [], []
    _core.learn_template(bars(count=4), {"num_element": 3, "verbose": False}, 2, quiet_lines.append,
                         lambda *c: quiet_counts.append(c))
    assert quiet_lines == [] and quiet_counts == []


def test_a_callback_that_raises_stops_the_run_with_its_exception():
    def fail(*_):
        raise RuntimeError("the bar went away")

    with pytest.raises(RuntimeError, match="the bar went away"):
        _core.learn_template(bars(count=4), {"num_element": 3}, 1, None, fail)


def test_ctrl_c_stops_a_long_run_promptly_and_the_next_run_is_right():
    small = dict(verbose=False, num_element=5)
    before = tavrin.learn_template(bars(), **small)
    # The run must outlast the signal by far: grow the set until one run on
    # one thread takes a second, however fast this machine is.
    rng = np.random.default_rng(2)
    images = rng.random((16, 300, 300))
    while True:
        started = time.perf_counter()
        tavrin.learn_template(images, verbose=False, num_element=1, threads=1)
        whole_run = time.perf_counter() - started
        if whole_run > 1.0 or len(images) >= 256:
            break
        images = np.concatenate([images, rng.random(images.shape)])
    assert whole_run > 1.0, "the long run must outlast the signal by far"
    delay = whole_run / 4
    timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
    started = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            tavrin.learn_template(images, verbose=False, num_element=1, threads=1)
    finally:
        timer.cancel()
    assert time.perf_counter() - started < delay + 0.5
    after = tavrin.learn_template(bars(), **small)
    for field in ("orient", "x", "y", "mean", "image_score", "image_sketches"):
        assert getattr(after, field).tobytes() == getattr(before, field).tobytes(), field


def test_pictures_are_drawn_by_the_core_and_the_scored_images_alike(tmp_path):
    r = tavrin.learn_template(bars(count=5) * 255, verbose=False, num_element=4, image_size=(40, 40))
    files = tavrin.write_pictures(r, tmp_path / "out", scale=2, order="descend")
    assert sorted(files) == ["images", "scores", "steps", "template"]
    for name, path in files.items():
        picture = Image.open(path)
        assert picture.mode == "RGB" and picture.size[0] > 0, name
    assert Image.open(files["template"]).size == (80, 80)
    # Scoring the training images draws them as images.png shows them.
    s = tavrin.score_images(r, bars(count=5) * 255, verbose=False)
    sketches = tavrin.draw_scored_images(r, s, tmp_path / "scored.png", scale=2, order="descend")
    assert sketches.tobytes() == r.image_sketches.tobytes()
    assert (tmp_path / "scored.png").read_bytes() == (tmp_path / "out" / "images.png").read_bytes()


def test_a_grid_that_leaves_images_out_warns_and_bad_picture_options_are_refused(tmp_path):
    r = tavrin.learn_template(bars(), verbose=False, num_element=3)
    with pytest.warns(tavrin.pictures.TilesLeftOut, match="shows 2 of 6 images"):
        tavrin.write_pictures(r, tmp_path, max_tiles=2)
    for options, name in [(dict(scale=0), "scale"), (dict(scale=1.5), "scale"), (dict(scale=True), "scale"),
                          (dict(max_tiles=0), "max_tiles"), (dict(order="random"), "order")]:
        with pytest.raises(ValueError, match=name):
            tavrin.write_pictures(r, tmp_path / "bad", **options)
    assert not (tmp_path / "bad").exists()


def test_scores_carry_the_time_of_each_stage_and_verbose_prints_them(capsys):
    r = tavrin.learn_template(bars(), verbose=False, num_element=3)
    s = tavrin.score_images(r, bars(), verbose=True)
    out = capsys.readouterr().out
    assert out.startswith("6 images\n") and "Timing: read " in out and " score " in out
    assert set(s.timing) == {"read", "filter", "score", "total"}
    assert s.timing["total"] >= s.timing["read"] + s.timing["filter"] + s.timing["score"] * 0.99
    tavrin.score_images(r, bars(), verbose=False)
    assert capsys.readouterr().out == ""
