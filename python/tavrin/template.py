"""From images to a template and back: learn_template and score_images, as
the MATLAB/Octave front end does them (learnTemplate.m, scoreImages.m), the
images read and filtered by the core."""
import math
import time
from dataclasses import dataclass
from typing import Optional

import numpy as np

from tavrin import _core
from tavrin._learn import Result, _print_now, _thread_count, issue_core_warnings
from tavrin.progress import progress_bars


def learn_template(images, threads=None, **options):
    """Learns the template shared by a set of images.

    images is a folder (every image file in it, in the order of the names),
    a file name, a list of file names and 2-D or RGB (rows, cols, 3) arrays
    of any integer, bool or float type, or an array of 2-D images
    (num_image, rows, cols). Every image is made grayscale and resized to
    image_size (rows, cols; default: the images' own size when they all
    share one of at most 400 pixels a side, else 80 x 80). The options,
    their defaults and the rules by which half_size, location_shift_limit
    and subsample_step scale with image_size are those of the Octave
    function learnTemplate, under snake_case names (tavrin.options.TABLE).
    With verbose (the default), progress bars on a terminal, one line per
    element and the time of each stage are printed. threads as for
    tavrin.learn; the result is the same whatever the number.

    Returns a Result (see tavrin.learn) that also holds the options used,
    the filter parameters, the image names, the grayscale images and the
    seconds of each stage (timing: read, filter, select, total). Raises
    OptionError or TypeError for a bad option, ImageError for images that
    cannot be read or used, MemoryError, and KeyboardInterrupt on Ctrl-C.
    """
    with progress_bars(True) as on_progress:
        out = _core.learn_template(images, options, _thread_count(threads), _print_now, on_progress)
    issue_core_warnings(out.pop("warnings"), len(out["orient"]), out["options"]["num_element"])
    return Result(filter=_core.template_filter(out["options"]), **out)


@dataclass
class Scores:
    """What score_images finds: score (num_image,), and per image and element
    (num_image, num_selected) where it found the element, orient and x, y
    (0-based), and local_max, the element's local maximum there; images
    (num_image, rows, cols), the gray images scored, and names; timing, the
    seconds of each stage: read, filter, score, total."""

    score: np.ndarray
    orient: np.ndarray
    x: np.ndarray
    y: np.ndarray
    local_max: np.ndarray
    images: np.ndarray
    names: list
    timing: Optional[dict] = None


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


def score_images(result, images, verbose=None, threads=None):
    """Scores images with a learned template (a Result of learn_template or
    load): the score the learner gives a training image, so that on the
    training images it equals result.image_score bit for bit.

    The images go through the same front end with the options stored in
    result; the elements are replayed in their order on each image's maps:
    the local maximum v at the element (as the core keeps it), the score
    term of the element's mean, and, where v > 0, the suppression around
    the place where v was found, which later elements see. The selection is
    not run again. Returns Scores. verbose (default: the template's option)
    shows progress bars on a terminal and prints the number of images and
    the time of each stage; threads as for tavrin.learn.
    """
    if result.options is None:
        raise ValueError("the template has no options: pass what learn_template or load returns")
    options = dict(result.options)
    verbose = options["verbose"] if verbose is None else bool(verbose)
    options["verbose"] = verbose
    threads = _thread_count(threads)
    started = time.perf_counter()
    with progress_bars(verbose) as on_progress:
        gray, names, options = _core.read_images(images, options, threads=threads, on_progress=on_progress)
        read = time.perf_counter()
        if verbose:
            _print_now(f"{len(gray)} images at {options['image_size'][0]} x {options['image_size'][1]} pixels\n")
        maps, factors, _ = _core.front_end_maps(gray, options, threads, on_progress)
        filtered = time.perf_counter()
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
        for i in range(len(gray)):
            score, found = _Replay(maps[i], factors, shifts, options).run(candidates, which, result.mean)
            scores.score[i] = score
            for k, (orient, x, y, v) in enumerate(found):
                scores.orient[i, k], scores.x[i, k], scores.y[i, k], scores.local_max[i, k] = orient, x - 1, y - 1, v
            if on_progress is not None:
                on_progress("scoring", i + 1, len(gray))
    done = time.perf_counter()
    scores.timing = {"read": read - started, "filter": filtered - read, "score": done - filtered,
                     "total": done - started}
    if verbose:
        t = scores.timing
        _print_now(f"Timing: read {t['read']:.2f} s, filter {t['filter']:.2f} s, score {t['score']:.2f} s, "
                   f"total {t['total']:.2f} s\n")
    return scores
