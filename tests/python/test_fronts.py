"""The Python front against the Octave front: the same images and options give
the same bytes from both, since both call one pipeline in the core. Compared
on the default images and on letter sets rendered for the test (other
letters, sizes and options), at one thread and at several: the grayscale
images, the response maps, the factor maps and symbols, the elements, means,
gains and image scores, the sketches, and the template file and CSV bytes;
then the learning core on the same maps from both, and template files read
across. Data pass through files that the test writes."""
import subprocess
import sys

import numpy as np
import pytest
import scipy.io
from PIL import Image

import tavrin
from tavrin import _core

from conftest import DATA, ROOT

# name -> (how the images are made, the options of both fronts, by their
# camelCase names). The rendered sets are images nobody chose by hand.
SETS = {
    "demo": (None, {}),
    "r96": (["--letter", "R", "--size", "96", "--count", "14", "--seed", "2"], {"numElement": 24}),
    "k64": (["--letter", "K", "--size", "64", "--count", "12", "--seed", "3"],
            {"likelihoodMode": 0, "threshold": 0.5, "numElement": 20, "locationShiftLimit": 2}),
}
THREADS = (1, 4)


def snake(options):
    return {_core.snake_case(name) if hasattr(_core, "snake_case") else name: value
            for name, value in options.items()}


def octave_pairs(options):
    return "".join(f", '{name}', {value!r}" for name, value in options.items())


def cells(cell, shape):
    """A cell array read by loadmat as one float64 array of the given leading shape."""
    items = [np.asarray(c, dtype=np.float64) for c in np.ravel(cell)]
    return np.array(items).reshape(shape + items[0].shape)


@pytest.fixture(scope="module")
def image_sets(tmp_path_factory):
    folders = {}
    for name, (render, _) in SETS.items():
        if render is None:
            folders[name] = DATA
            continue
        folder = tmp_path_factory.mktemp(name)
        subprocess.run([sys.executable, str(ROOT / "bench" / "letters.py"), str(folder), *render], check=True,
                       capture_output=True)
        folders[name] = folder
    return folders


OCTAVE_SCRIPT = r"""
r = learnTemplate('FOLDER', 'verbose', false OPTIONS);
writeTemplate(r, 'octave.json');
writeTemplateCsv(r, '.');
writeTemplatePictures(r, 'octave-pictures');
scores = scoreImages(readTemplate('octave.json'), 'FOLDER', 'verbose', false);
[gray, names, o] = tavrinCore('readImages', 'FOLDER', 'verbose', false OPTIONS);
[maps, factors, symbols] = tavrinCore('frontEndMaps', gray, o);
e = r.elements;
imageScore = r.imageScore;
templateSketch = r.templateSketch;
imageSketches = r.imageSketches;
learned = r.images;
save('-v7', 'octave.mat', 'gray', 'names', 'maps', 'factors', 'symbols', 'e', 'imageScore', ...
     'templateSketch', 'imageSketches', 'learned', 'scores');
"""


@pytest.fixture(scope="module", params=[(s, t) for s in SETS for t in THREADS], ids=lambda p: f"{p[0]}-{p[1]}")
def both_fronts(request, octave, image_sets, tmp_path_factory, monkeypatch_module):
    """The Octave run and the Python run of one set at one thread count."""
    name, threads = request.param
    folder = image_sets[name]
    options = SETS[name][1]
    monkeypatch_module.setenv("TAVRIN_THREADS", str(threads))
    work = tmp_path_factory.mktemp(f"{name}-{threads}")
    script = OCTAVE_SCRIPT.replace("FOLDER", str(folder)).replace(" OPTIONS", octave_pairs(options))
    octave(script, work)
    theirs = scipy.io.loadmat(work / "octave.mat", simplify_cells=True)

    ours = tavrin.learn_template(str(folder), verbose=False, **snake(options))
    tavrin.save(ours, work / "python.json")
    tavrin.write_elements_csv(ours, work / "python-elements.csv")
    tavrin.write_scores_csv(ours.names, ours.image_score, work / "python-scores.csv")
    tavrin.write_pictures(ours, work / "python-pictures")
    scored = tavrin.score_images(tavrin.load(work / "python.json"), str(folder), verbose=False)
    return work, theirs, ours, folder, scored


@pytest.fixture(scope="module")
def monkeypatch_module():
    patch = pytest.MonkeyPatch()
    yield patch
    patch.undo()


def test_the_same_images_and_maps(both_fronts):
    _, theirs, ours, folder, _ = both_fronts
    gray = cells(theirs["learned"], (len(ours.names),))
    assert ours.images.tobytes() == gray.tobytes()
    assert list(np.atleast_1d(theirs["names"])) == ours.names
    options = dict(ours.options)
    maps, factors, symbols = _core.front_end_maps(ours.images, options, 2)
    num_image, num_orient = maps.shape[:2]
    assert maps.tobytes() == cells(theirs["maps"], (num_image, num_orient)).tobytes()
    assert factors.tobytes() == cells(theirs["factors"], (num_orient, num_orient)).tobytes()
    assert symbols.tobytes() == cells(theirs["symbols"], (num_orient,)).tobytes()


def test_the_same_elements_scores_and_sketches(both_fronts):
    _, theirs, ours, _, _ = both_fronts
    e = theirs["e"]
    assert ours.num_selected == np.size(e["orient"]) > 0
    for name, values in (("orient", ours.orient), ("x", ours.x + 1), ("y", ours.y + 1), ("mean", ours.mean),
                         ("gain", ours.gain)):
        assert np.asarray(e[name], dtype=np.float64).tobytes() == values.astype(np.float64).tobytes(), name
    assert np.asarray(theirs["imageScore"], dtype=np.float64).tobytes() == ours.image_score.tobytes()
    assert np.asarray(theirs["templateSketch"], dtype=np.float64).tobytes() == ours.template_sketch.tobytes()
    sketches = cells(theirs["imageSketches"], (len(ours.names),))
    assert sketches.tobytes() == ours.image_sketches.tobytes()


def test_the_same_template_and_csv_bytes(both_fronts):
    work, _, _, _, _ = both_fronts
    assert (work / "python.json").read_bytes() == (work / "octave.json").read_bytes()
    assert (work / "python-elements.csv").read_bytes() == (work / "elements.csv").read_bytes()
    assert (work / "python-scores.csv").read_bytes() == (work / "scores.csv").read_bytes()


def test_the_same_pictures_and_scores_of_new_runs(both_fronts):
    work, theirs, ours, _, scored = both_fronts
    for picture in ("template.png", "images.png", "steps.png", "scores.png"):
        assert (work / "python-pictures" / picture).read_bytes() == \
            (work / "octave-pictures" / picture).read_bytes(), picture
    # Scoring the training images with the template read back from the file.
    assert np.asarray(theirs["scores"], dtype=np.float64).tobytes() == scored.score.tobytes()
    assert scored.score.tobytes() == ours.image_score.tobytes()


def test_template_files_cross_between_the_fronts(octave, tmp_path):
    # Our file, read by Octave, which scores the training images with it.
    ours = tavrin.learn_template(str(DATA), verbose=False, num_element=12, likelihood_mode=0, threshold=0.5)
    tavrin.save(ours, tmp_path / "python.json")
    octave(f"t = readTemplate('python.json'); [s, scored] = scoreImages(t, '{DATA}', 'verbose', false); "
           "e = t.elements; names = t.names; o = t.options; save('-v7', 'read.mat', 's', 'e', 'names', 'o');",
           tmp_path)
    read = scipy.io.loadmat(tmp_path / "read.mat", simplify_cells=True)
    for name, values in (("orient", ours.orient), ("x", ours.x + 1), ("y", ours.y + 1), ("mean", ours.mean),
                         ("gain", ours.gain)):
        assert np.asarray(read["e"][name], dtype=np.float64).tobytes() == values.astype(np.float64).tobytes(), name
    assert list(read["names"]) == ours.names
    assert read["o"]["likelihoodMode"] == 0 and read["o"]["numElement"] == 12
    # Scoring the training images gives their learned scores, in both fronts.
    assert np.asarray(read["s"], dtype=np.float64).tobytes() == ours.image_score.tobytes()
    assert tavrin.score_images(ours, str(DATA), verbose=False).score.tobytes() == ours.image_score.tobytes()


def write_image_files(folder):
    """One small file of each kind the fronts read: gray in 8 and 16 bits,
    1 bit, RGB, RGB with transparency, gray with transparency, palettes,
    JPEG, BMP, TIFF, PGM."""
    rng = np.random.default_rng(0)
    gray = (rng.random((30, 40)) * 255).astype(np.uint8)
    rgb = (rng.random((30, 40, 3)) * 255).astype(np.uint8)
    Image.fromarray(gray).save(folder / "gray8.png")
    Image.fromarray((rng.random((30, 40)) * 65535).astype(np.uint16)).save(folder / "gray16.png")
    Image.fromarray(gray > 128).save(folder / "bits.png")
    Image.fromarray(rgb).save(folder / "rgb.png")
    Image.fromarray(np.dstack([rgb, gray])).save(folder / "rgba.png")
    Image.fromarray(np.dstack([gray, 255 - gray]), mode="LA").save(folder / "gray_alpha.png")
    Image.fromarray(rgb).convert("P", palette=Image.ADAPTIVE, colors=16).save(folder / "palette.png")
    Image.fromarray(rgb).convert("P", palette=Image.ADAPTIVE, colors=8).save(folder / "palette.gif")
    Image.fromarray(rgb).save(folder / "rgb.jpg", quality=95)
    Image.fromarray(rgb).save(folder / "rgb.bmp")
    Image.fromarray(gray).save(folder / "gray.tif")
    Image.fromarray(gray).save(folder / "gray.pgm")


def test_both_fronts_read_and_resize_every_kind_of_file_alike(octave, tmp_path):
    write_image_files(tmp_path)
    sizes = [(20, 25), (45, 50)]  # shrunk and enlarged
    octave("; ".join(f"g{k} = tavrinCore('readImages', '{tmp_path}', 'imageSize', [{r} {c}])"
                     for k, (r, c) in enumerate(sizes)) + "; save('-v7', 'read.mat', 'g0', 'g1')", tmp_path)
    theirs = scipy.io.loadmat(tmp_path / "read.mat", simplify_cells=True)
    for k, (rows, cols) in enumerate(sizes):
        ours, names, _ = _core.read_images(str(tmp_path), {"image_size": (rows, cols)})
        assert len(names) == 12
        assert ours.tobytes() == cells(theirs[f"g{k}"], (len(names),)).tobytes()
