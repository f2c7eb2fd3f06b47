"""From images to a template and back: learn_template and score_images, as
the MATLAB/Octave front end does them (learnTemplate.m, scoreImages.m), the
images read, filtered and scored by the core."""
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


def _template_fields(result):
    if result.options is None or result.names is None:
        raise ValueError("the template has no options or names: pass what learn_template or load returns")
    return {name: getattr(result, name) for name in ("orient", "x", "y", "mean", "gain", "options", "names",
                                                     "image_score")}


def score_with_templates(results, images, verbose=None, threads=None):
    """Scores images with several learned templates at once, as score_images
    does with one: the images are read once and filtered once for each set
    of front-end options among the templates. Returns a list of Scores, one
    per template, in their order. verbose defaults to the first template's
    option."""
    results = list(results)
    fields = [_template_fields(r) for r in results]
    verbose = bool(results[0].options["verbose"]) if verbose is None and results else bool(verbose)
    threads = _thread_count(threads)
    started = time.perf_counter()
    with progress_bars(verbose) as on_progress:
        # Read once at their own size: the core reads these arrays as it
        # would the files, to the same bytes, and each template's images
        # below are resized from them.
        gray, names = _core.decode_images(images, threads=threads, on_progress=on_progress)
        decoded = time.perf_counter() - started
        if verbose:
            _print_now(f"{len(gray)} images\n")
        found, _, timing = _core.score_images(fields, gray, threads=threads, on_progress=on_progress)
    timing = dict(timing, read=timing["read"] + decoded, total=time.perf_counter() - started)
    if verbose:
        _print_now(f"Timing: read {timing['read']:.2f} s, filter {timing['filter']:.2f} s, score "
                   f"{timing['score']:.2f} s, total {timing['total']:.2f} s\n")
    out = []
    for result, places in zip(results, found):
        resized, _, _ = _core.read_images(gray, dict(result.options, verbose=False), threads=threads)
        out.append(Scores(images=resized, names=list(names), timing=dict(timing), **places))
    return out


def score_images(result, images, verbose=None, threads=None):
    """Scores images with a learned template (a Result of learn_template or
    load): the score the learner gives a training image, so that on the
    training images it equals result.image_score bit for bit.

    The images go through the same front end with the options stored in
    result, and the core replays the elements in their order on each
    image's maps with the learner's own search and suppression: the local
    maximum v at the element, the score term of the element's mean, and,
    where v > 0, the suppression around the place where v was found, which
    later elements see. The selection is not run again. Returns Scores.
    verbose (default: the template's option) shows progress bars on a
    terminal and prints the number of images and the time of each stage;
    threads as for tavrin.learn.
    """
    return score_with_templates([result], images, verbose, threads)[0]
