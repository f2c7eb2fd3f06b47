"""From images to a template and back: learn_template and score_images, as
the MATLAB/Octave front end does them (learnTemplate.m, scoreImages.m)."""
import math
import time
from dataclasses import dataclass

import numpy as np

from tavrin._learn import learn
from tavrin.frontend import (element_symbols, filter_responses, front_end_parameters, gabor_bank,
                             inhibition_factors)
from tavrin.images import read_images
from tavrin.options import template_options
from tavrin.progress import progress


def front_end_maps(gray, options):
    """(responses, inhibition, symbols) of grayscale images for tavrin.learn."""
    bank = gabor_bank(options["num_orient"], options["half_size"])
    responses = np.empty((len(gray), options["num_orient"]) + gray.shape[1:])
    for i in progress(range(len(gray)), "filtering", options["verbose"]):
        responses[i] = filter_responses(gray[i:i + 1], bank, options["saturation"])[0]
    return (responses, inhibition_factors(bank, options["inhibition_cutoff"]),
            element_symbols(options["num_orient"], options["half_size"]))


def filter_parameters(options):
    """The template file's "filter" object: what the front end derives."""
    p = front_end_parameters(options["half_size"])
    p["saturation"] = options["saturation"]
    p["inhibitionCutoff"] = options["inhibition_cutoff"]
    return p


def learn_template(images, **options):
    """Learns the template shared by a set of images.

    images is a folder (every image file in it, in the order of the names),
    a file name, a list of file names and 2-D or RGB arrays, or an array of
    2-D images (num_image, rows, cols). Every image is made grayscale and
    resized to image_size (rows, cols). The options, their defaults and the
    rules by which half_size, location_shift_limit and subsample_step scale
    with image_size are those of the Octave function learnTemplate, under
    snake_case names (see tavrin.options). With verbose (the default), a
    progress bar, one line per element and the time of each stage are
    printed.

    Returns a Result (see tavrin.learn) that also holds the options used,
    the filter parameters, the image names and the grayscale images.
    """
    options = template_options(**options)
    started = time.perf_counter()
    gray, names = read_images(images, options["image_size"], options["verbose"])
    timing = {"read": time.perf_counter() - started}
    stage = time.perf_counter()
    responses, inhibition, symbols = front_end_maps(gray, options)
    timing["filter"] = time.perf_counter() - stage
    stage = time.perf_counter()
    result = learn(responses, inhibition, symbols, half_size=options["half_size"],
                   location_shift_limit=options["location_shift_limit"],
                   orient_shift_limit=options["orient_shift_limit"], subsample_step=options["subsample_step"],
                   num_element=options["num_element"], saturation=options["saturation"],
                   likelihood_mode=options["likelihood_mode"], threshold=options["threshold"],
                   num_bucket=options["num_bucket"], deformed_draw_count=options["deformed_draw_count"],
                   verbose=options["verbose"])
    timing["select"] = time.perf_counter() - stage
    if options["verbose"]:
        print(f"Timing: reading {timing['read']:.2f} s, filtering {timing['filter']:.2f} s, "
              f"selection {timing['select']:.2f} s, total {time.perf_counter() - started:.2f} s")
    result.options = options
    result.filter = filter_parameters(options)
    result.names = names
    result.images = gray
    return result


@dataclass
class Scores:
    """What score_images finds: score (num_image,), and per image and element
    (num_image, num_selected) where it found the element, orient and x, y
    (0-based), and local_max, the element's local maximum there."""

    score: np.ndarray
    orient: np.ndarray
    x: np.ndarray
    y: np.ndarray
    local_max: np.ndarray
    images: np.ndarray
    names: list


def shift_tables(options):
    """The core's offsets: step l of orientation o moves (x, y) to the pixel
    nearest l*subsample_step*(cos, sin) of the angle (3.1415926*o)/num_orient."""
    L = options["location_shift_limit"]
    shifts_x = np.empty((options["num_orient"], 2 * L + 1), dtype=np.int64)
    shifts_y = np.empty_like(shifts_x)
    for o in range(options["num_orient"]):
        theta = (3.1415926 * o) / options["num_orient"]
        for l in range(-L, L + 1):
            d = float(l * options["subsample_step"])
            shifts_x[o, l + L] = math.floor(d * math.cos(theta) + 0.5)
            shifts_y[o, l + L] = math.floor(d * math.sin(theta) + 0.5)
    return shifts_x, shifts_y


class _Replay:
    """One image's maps (num_orient, rows, cols), changed as the core changes
    a training image's maps, and the local maxima it keeps per candidate."""

    def __init__(self, maps, factors, shifts, options):
        self.maps = maps
        self.factors = factors
        self.shifts_x, self.shifts_y = shifts
        self.options = options

    def local_maximum(self, o, x, y):
        """(value, x, y, orient) as the core's search finds it (x, y 1-based):
        steps -L..L, turns -Lo..Lo, the first of equal values wins, capped
        at saturation. Without any value read, the candidate itself."""
        opts = self.options
        num_orient = opts["num_orient"]
        rows, cols = opts["image_size"]
        limit = opts["orient_shift_limit"]
        best, bx, by, bo = -1e10, x, y, o
        for l in range(self.shifts_x.shape[1]):
            xs = x + int(self.shifts_x[o, l])
            ys = y + int(self.shifts_y[o, l])
            if xs < 1 or xs > rows or ys < 1 or ys > cols:
                continue
            for k in range(-limit, limit + 1):
                turned = o + k
                if turned < 0:
                    turned += num_orient
                elif turned >= num_orient:
                    turned -= num_orient
                v = self.maps[turned, xs - 1, ys - 1]
                if v > best:
                    best, bx, by, bo = v, xs, ys, turned
        return (opts["saturation"] if best > opts["saturation"] else best), bx, by, bo

    def run(self, candidates, which, means):
        """Replays the elements; returns the score and, per element, (orient,
        x, y, local maximum) of where this image found it."""
        opts = self.options
        h2 = 2 * opts["half_size"]
        reach = h2 + opts["location_shift_limit"] * opts["subsample_step"]
        rows, cols = opts["image_size"]
        stored = [self.local_maximum(*c) for c in candidates]
        score = 0.0
        found = []
        for k, c in enumerate(which):
            v, x, y, orient = stored[c]
            found.append((orient, x, y, v))
            m = float(means[k])
            if opts["likelihood_mode"]:
                score = score + ((1 - 1 / m) * v - math.log(m))
            else:
                score = score + m * math.sqrt(v)
            if not v > 0:
                continue
            # Suppression around the image's maximum, in every orientation.
            x0, x1 = max(1, x - h2), min(rows, x + h2)
            y0, y1 = max(1, y - h2), min(cols, y + h2)
            window = self.factors[orient, :, x0 - x + h2:x1 - x + h2 + 1, y0 - y + h2:y1 - y + h2 + 1]
            self.maps[:, x0 - 1:x1, y0 - 1:y1] *= window
            # The candidates the core searches again: on the grid window of
            # the suppression, their stored maximum within 2h of the centre
            # and multiplied by exactly 0.
            for j, (co, cx, cy) in enumerate(candidates):
                _, sx, sy, so = stored[j]
                dx, dy = sx - x, sy - y
                in_window = max(1, x - reach) < cx <= min(rows, x + reach) and \
                    max(1, y - reach) < cy <= min(cols, y + reach)
                if in_window and abs(dx) <= h2 and abs(dy) <= h2 and \
                        self.factors[orient, so, dx + h2, dy + h2] == 0:
                    stored[j] = self.local_maximum(co, cx, cy)
        return score, found


def score_images(result, images, verbose=None):
    """Scores images with a learned template (a Result of learn_template or
    load): the score the learner gives a training image, so that on the
    training images it equals result.image_score bit for bit.

    The images go through the same front end with the options stored in
    result; the elements are replayed in their order on each image's maps:
    the local maximum v at the element (as the core keeps it), the score
    term of the element's mean, and, where v > 0, the suppression around
    the place where v was found, which later elements see. The selection is
    not run again. Returns Scores. verbose (default: the template's option)
    shows a progress bar on a terminal.
    """
    if result.options is None:
        raise ValueError("the template has no options: pass what learn_template or load returns")
    options = dict(result.options)
    options["verbose"] = options["verbose"] if verbose is None else bool(verbose)
    options = template_options(**options)
    gray, names = read_images(images, options["image_size"], options["verbose"])
    verbose, options["verbose"] = options["verbose"], False
    maps, factors, _ = front_end_maps(gray, options)
    shifts = shift_tables(options)
    # Each distinct element is one candidate of the core, whose stored
    # maximum is kept per image and refreshed as the core refreshes it.
    elements = list(zip(np.asarray(result.orient).tolist(), (np.asarray(result.x) + 1).tolist(),
                        (np.asarray(result.y) + 1).tolist()))
    candidates = sorted(set(elements))
    which = [candidates.index(e) for e in elements]
    num_selected = len(elements)
    scores = Scores(score=np.zeros(len(gray)), orient=np.zeros((len(gray), num_selected), dtype=np.int64),
                    x=np.zeros((len(gray), num_selected), dtype=np.int64),
                    y=np.zeros((len(gray), num_selected), dtype=np.int64),
                    local_max=np.zeros((len(gray), num_selected)), images=gray, names=names)
    for i in progress(range(len(gray)), "scoring", verbose):
        score, found = _Replay(maps[i], factors, shifts, options).run(candidates, which, result.mean)
        scores.score[i] = score
        for k, (orient, x, y, v) in enumerate(found):
            scores.orient[i, k], scores.x[i, k], scores.y[i, k], scores.local_max[i, k] = orient, x - 1, y - 1, v
    return scores
