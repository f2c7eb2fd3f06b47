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


def score_with_templates(results, images, verbose=None, threads=None, client=None):
    """Scores images with several learned templates at once, as score_images
    does with one: the images are read once and filtered once for each set
    of front-end options among the templates. Returns a list of Scores, one
    per template, in their order. verbose defaults to the first template's
    option. With client (a distributed.Client), the images are scored in
    chunks on its cluster's workers (tavrin.cluster.map_images), to the
    same results as here; timing then sums the stages over the workers,
    and total is the time of the whole call."""
    results = list(results)
    fields = [_template_fields(r) for r in results]
    verbose = bool(results[0].options["verbose"]) if verbose is None and results else bool(verbose)
    started = time.perf_counter()
    with progress_bars(verbose) as on_progress:
        if client is None:
            out, timing = _score_here(fields, images, _thread_count(threads), on_progress, verbose)
        else:
            threads = None if threads is None else _thread_count(threads)  # None: each worker's own
            out, timing = _score_on_cluster(client, fields, images, threads, on_progress, verbose)
    timing["total"] = time.perf_counter() - started
    for s in out:
        s.timing = dict(timing)
    if verbose:
        _print_now(f"Timing: read {timing['read']:.2f} s, filter {timing['filter']:.2f} s, score "
                   f"{timing['score']:.2f} s, total {timing['total']:.2f} s\n")
    return out


def _score_here(fields, images, threads, on_progress, verbose):
    started = time.perf_counter()
    # Read once at their own size: the core reads these arrays as it would
    # the files, to the same bytes, and each template's images below are
    # resized from them.
    gray, names = _core.decode_images(images, threads=threads, on_progress=on_progress)
    decoded = time.perf_counter() - started
    if verbose:
        _print_now(f"{len(gray)} images\n")
    found, _, timing = _core.score_images(fields, gray, threads=threads, on_progress=on_progress)
    out = []
    for f, places in zip(fields, found):
        resized, _, _ = _core.read_images(gray, dict(f["options"], verbose=False), threads=threads)
        out.append(Scores(images=resized, names=list(names), **places))
    return out, dict(timing, read=timing["read"] + decoded)


def _score_chunk(images, templates, threads):
    """score_with_templates of one chunk of images, on a worker."""
    return score_with_templates(templates, images, verbose=False, threads=threads)


def _score_on_cluster(client, fields, images, threads, on_progress, verbose):
    from tavrin import cluster

    # Only what scoring needs travels: no sketches or training images.
    templates = [Result(**f) for f in fields]
    progress = None if on_progress is None else lambda done, total: on_progress("scoring", done, total)
    names, parts = cluster.map_images(client, _score_chunk, images, args=(templates,), threads=threads,
                                      on_progress=progress)
    if verbose:
        _print_now(f"{len(names)} images\n")
    out = []
    for k in range(len(fields)):
        chunks = [p[k] for p in parts]
        joined = {name: np.concatenate([getattr(c, name) for c in chunks])
                  for name in ("score", "orient", "x", "y", "local_max")}
        out.append(Scores(images=_map_stack([c.images for c in chunks]), names=list(names), **joined))
    # Each chunk's timing is the same for all of its templates.
    timing = {stage: sum(p[0].timing[stage] for p in parts if p) for stage in ("read", "filter", "score")}
    return out, timing


def _map_stack(stacks):
    """The images of several (n, rows, cols) stacks in one, laid out as the
    core lays out its maps (each image column-major)."""
    count = sum(len(s) for s in stacks)
    rows, cols = stacks[0].shape[1:]
    out = np.empty((count, cols, rows)).transpose(0, 2, 1)
    np.concatenate(stacks, out=out)
    return out


def score_images(result, images, verbose=None, threads=None, client=None):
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
    threads as for tavrin.learn (with client, None lets each worker share
    its machine among its Dask threads). client, a distributed.Client,
    scores the images on its cluster, as score_with_templates does.
    """
    return score_with_templates([result], images, verbose, threads, client)[0]
