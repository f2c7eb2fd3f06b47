"""The Python front against the Octave front, on the default images: the same
maps from the filter front end, the same results bit for bit from the MEX
command and from tavrin.learn on the same maps, and template files that each
front reads from the other. Data pass through files that the test writes."""
import dataclasses
import math

import numpy as np
import pytest
import scipy.io
from PIL import Image

import tavrin
from tavrin.frontend import element_symbols, filter_responses, gabor_bank, inhibition_factors
from tavrin.images import read_images
from tavrin.options import SNAKE

from conftest import DATA

# Two calls, one per score mode, with other limits and steps in the second.
CALLS = [
    dict(halfSize=4, locationShiftLimit=3, orientShiftLimit=1, subsampleStep=1, numElement=30, saturation=6,
         likelihoodMode=1, threshold=0.1, numBucket=100, deformedDrawCount=30),
    dict(halfSize=4, locationShiftLimit=2, orientShiftLimit=2, subsampleStep=2, numElement=40, saturation=6,
         likelihoodMode=0, threshold=0.5, numBucket=37, deformedDrawCount=10),
]

OCTAVE_SCRIPT = r"""
1;
function out = runCall(maps, factors, symbols, p)
  % One Tavrin1 call on fresh copies of the maps, every written array new.
  [numImage, numOrient] = size(maps);
  [sizeX, sizeY] = size(maps{1});
  n = p.numElement;
  responses = cell(numImage, numOrient);
  for k = 1:numel(maps)
    responses{k} = maps{k} + 0;
  end
  so = zeros(n, 1); sx = zeros(n, 1); sy = zeros(n, 1); sm = zeros(n, 1); sg = zeros(n, 1);
  score = zeros(numImage, 1);
  templateSketch = zeros(sizeX, sizeY);
  imageSketches = cell(1, numImage);
  for k = 1:numImage
    imageSketches{k} = zeros(sizeX, sizeY);
  end
  stepSketches = cell(1, n);
  for k = 1:n
    stepSketches{k} = zeros(sizeX, sizeY);
  end
  Tavrin1(numImage, numOrient, responses, factors, p.halfSize, sizeX, sizeY, so, sx, sy, sm, symbols, ...
          templateSketch, imageSketches, p.locationShiftLimit, p.orientShiftLimit, p.subsampleStep, n, ...
          stepSketches, p.saturation, score, sg, p.likelihoodMode, p.threshold, p.numBucket, p.deformedDrawCount);
  out = struct('orient', so, 'x', sx, 'y', sy, 'mean', sm, 'gain', sg, 'imageScore', score, ...
               'templateSketch', templateSketch);
  out.imageSketches = imageSketches;
  out.stepSketches = stepSketches;
  out.responses = responses;
end

r = learnTemplate('DATA', 'verbose', false);
writeTemplate(r, 'octave.json');
bank = gaborBank(16, 4);
maps = filterResponses(r.images, bank, 6);
factors = inhibitionFactors(bank, 0.2);
symbols = elementSymbols(16, 4);
calls = {CALLS};
results = cell(1, numel(calls));
for k = 1:numel(calls)
  results{k} = runCall(maps, factors, symbols, calls{k});
end
gray = r.images;
elements = r.elements;
imageScore = r.imageScore;
save('-v7', 'octave.mat', 'gray', 'maps', 'factors', 'symbols', 'results', 'elements', 'imageScore');
"""


def octave_struct(fields):
    return "struct(" + ", ".join(f"'{k}', {v!r}" for k, v in fields.items()) + ")"


def cells(cell, shape):
    """A cell array read by loadmat as one float64 array of the given leading shape."""
    items = [np.asarray(c, dtype=np.float64) for c in np.ravel(cell)]
    return np.array(items).reshape(shape + items[0].shape)


@pytest.fixture(scope="module")
def octave_run(octave, tmp_path_factory):
    folder = tmp_path_factory.mktemp("octave")
    script = OCTAVE_SCRIPT.replace("DATA", str(DATA)).replace("CALLS", ", ".join(map(octave_struct, CALLS)))
    (folder / "fronts.m").write_text(script)
    octave("fronts", folder)
    return folder, scipy.io.loadmat(folder / "octave.mat", simplify_cells=True)


@pytest.fixture(scope="module")
def octave_maps(octave_run):
    _, data = octave_run
    num_image, num_orient = data["maps"].shape
    return (cells(data["maps"], (num_image, num_orient)), cells(data["factors"], (num_orient, num_orient)),
            cells(data["symbols"], (num_orient,)))


def test_front_end_makes_the_octave_maps(octave_run, octave_maps):
    _, data = octave_run
    maps, factors, symbols = octave_maps
    gray, _ = read_images(str(DATA), (80, 80))
    np.testing.assert_allclose(gray, cells(data["gray"], (len(gray),)), rtol=0, atol=1e-12)
    bank = gabor_bank(16, 4)
    ours = filter_responses(gray, bank, 6)
    assert np.abs(ours - maps).max() <= 1e-9 * (maps.max() - maps.min())
    np.testing.assert_array_equal(inhibition_factors(bank, 0.2), factors)
    np.testing.assert_allclose(element_symbols(16, 4), symbols, rtol=0, atol=1e-12)


@pytest.mark.parametrize("k", range(len(CALLS)))
def test_learn_equals_the_mex_command_bit_for_bit(octave_run, octave_maps, k):
    _, data = octave_run
    maps, factors, symbols = octave_maps
    theirs = data["results"][k]
    p = CALLS[k]
    r = tavrin.learn(maps, factors, symbols, return_responses=True,
                     **{SNAKE[name]: value for name, value in p.items()})
    assert r.num_selected == p["numElement"]
    np.testing.assert_array_equal(r.orient, theirs["orient"])
    np.testing.assert_array_equal(r.x + 1, theirs["x"])
    np.testing.assert_array_equal(r.y + 1, theirs["y"])
    for ours, name in ((r.mean, "mean"), (r.gain, "gain"), (r.image_score, "imageScore"),
                       (r.template_sketch, "templateSketch")):
        assert ours.tobytes() == np.asarray(theirs[name], dtype=np.float64).tobytes(), name
    assert r.image_sketches.tobytes() == cells(theirs["imageSketches"], (len(maps),)).tobytes()
    assert r.step_sketches.tobytes() == cells(theirs["stepSketches"], (p["numElement"],)).tobytes()
    num_image, num_orient = maps.shape[:2]
    assert r.responses.tobytes() == cells(theirs["responses"], (num_image, num_orient)).tobytes()


def test_learn_template_finds_the_octave_elements(octave_run):
    _, data = octave_run
    r = tavrin.learn_template(str(DATA), verbose=False)
    theirs = data["elements"]
    np.testing.assert_array_equal(r.orient, theirs["orient"])
    np.testing.assert_array_equal(r.x + 1, theirs["x"])
    np.testing.assert_array_equal(r.y + 1, theirs["y"])
    np.testing.assert_allclose(r.mean, theirs["mean"], rtol=1e-9)
    np.testing.assert_allclose(r.image_score, data["imageScore"], rtol=1e-9)


def test_template_files_cross_between_the_fronts(octave, octave_run, tmp_path):
    folder, data = octave_run
    theirs = data["elements"]
    # Octave's file, read here: the numbers exactly as Octave had them.
    loaded = tavrin.load(folder / "octave.json")
    np.testing.assert_array_equal(loaded.orient, theirs["orient"])
    np.testing.assert_array_equal(loaded.x + 1, theirs["x"])
    for name in ("mean", "gain"):
        assert loaded.__dict__[name].tobytes() == np.asarray(theirs[name]).tobytes(), name
    assert loaded.image_score.tobytes() == np.asarray(data["imageScore"]).tobytes()
    assert [n.rsplit("/", 1)[-1] for n in loaded.names] == sorted(p.name for p in DATA.glob("*.png"))

    # Our file, read by Octave, which scores the training images with it.
    ours = tavrin.learn_template(str(DATA), verbose=False, num_element=12, likelihood_mode=0, threshold=0.5)
    tavrin.save(ours, tmp_path / "python.json")
    octave(f"t = readTemplate('python.json'); [s, scored] = scoreImages(t, '{DATA}', 'verbose', false); "
           "e = t.elements; names = t.names; o = t.options; save('-v7', 'read.mat', 's', 'e', 'names', 'o');",
           tmp_path)
    read = scipy.io.loadmat(tmp_path / "read.mat", simplify_cells=True)
    for name, ours_values in (("orient", ours.orient), ("x", ours.x + 1), ("y", ours.y + 1), ("mean", ours.mean),
                              ("gain", ours.gain)):
        assert np.asarray(read["e"][name], dtype=np.float64).tobytes() == \
            ours_values.astype(np.float64).tobytes(), name
    assert list(read["names"]) == ours.names
    assert read["o"]["likelihoodMode"] == 0 and read["o"]["numElement"] == 12
    np.testing.assert_allclose(read["s"], ours.image_score, rtol=1e-9)
    assert not math.isnan(read["s"].sum())


def write_image_files(folder):
    """One small file of each kind the fronts read: gray in 8 and 16 bits,
    1 bit, RGB, RGB with transparency, gray with transparency, palettes,
    JPEG, BMP, TIFF."""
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


def test_both_fronts_read_and_resize_every_kind_of_file_alike(octave, tmp_path):
    write_image_files(tmp_path)
    sizes = [(20, 25), (45, 50)]  # shrunk and enlarged
    octave("; ".join(f"r = learnTemplate('{tmp_path}', 'imageSize', [{r} {c}], 'numElement', 1, 'verbose', false); "
                     f"g{k} = r.images" for k, (r, c) in enumerate(sizes)) +
           "; save('-v7', 'read.mat', 'g0', 'g1')", tmp_path)
    theirs = scipy.io.loadmat(tmp_path / "read.mat", simplify_cells=True)
    for k, size in enumerate(sizes):
        ours, names = read_images(str(tmp_path), size)
        assert len(names) == 11
        np.testing.assert_allclose(ours, cells(theirs[f"g{k}"], (len(names),)), rtol=0, atol=1e-12)


def test_numbers_and_names_survive_a_round_trip_through_both_fronts(octave, tmp_path):
    r = tavrin.learn_template(str(DATA), verbose=False, num_element=4)
    hard = np.array([123456789.12345679, 5e-324, 1e-300, -0.1])
    r = dataclasses.replace(r, mean=hard, gain=np.array([np.nan, 2.5, -1 / 3, 1e300]),
                            names=[f'n\u00e9 "{k}" \\ \t.png' for k in range(len(r.names))])
    tavrin.save(r, tmp_path / "python.json")
    octave("writeTemplate(readTemplate('python.json'), 'octave.json')", tmp_path)
    back = tavrin.load(tmp_path / "octave.json")
    for name in ("orient", "x", "y", "mean", "gain", "image_score"):
        assert getattr(back, name).tobytes() == getattr(r, name).tobytes(), name
    assert back.names == r.names and back.options == r.options
