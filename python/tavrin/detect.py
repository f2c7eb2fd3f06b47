"""Finding a learned template in larger images: detect, and the detections'
CSV table and pictures. The search, its defaults and the table's format are
the core's, shared with the Octave function detectTemplate."""
import time
from dataclasses import dataclass, field
from typing import Optional

import numpy as np

from tavrin import _core
from tavrin._learn import _print_now, _thread_count
from tavrin.progress import progress_bars
from tavrin.template import _template_fields

# The core's defaults: scales 0.5 to 2 in steps of 2^(1/4), 10 detections
# an image, overlap 0.5, slant 0 only.
DEFAULTS = _core.DETECT_DEFAULTS
COLUMNS = ("image", "name", "rank", "score", "row", "col", "height", "width", "scale")


@dataclass
class Detections:
    """The detections of every image, image by image, best first: image
    (the index of the input image, from 0), name, rank (from 1 within its
    image), score (the template's score of the window, as score_images gives
    it for the window cut out of the image), row and col (the box's top left
    corner in the input image's pixels, from 0), height, width and scale
    (the box's size over the template's); slant the slant at which the
    window was found (its row r from the box's top starts
    slant * (height / 2 - r - 0.5) columns right of the box; not in the CSV
    table, whose box says where the object is). names holds every input image's
    name, threshold the score threshold applied, timing the seconds of each
    stage (read, pyramid, rescore, total). orient, x, y and local_max
    (num_detection, num_element) say where each window found the elements
    (x and y from 0 within the template's window). pandas.DataFrame(d.table())
    makes a data frame."""

    image: np.ndarray
    name: list
    rank: np.ndarray
    score: np.ndarray
    row: np.ndarray
    col: np.ndarray
    height: np.ndarray
    width: np.ndarray
    scale: np.ndarray
    slant: np.ndarray
    orient: np.ndarray
    x: np.ndarray
    y: np.ndarray
    local_max: np.ndarray
    names: list = field(default_factory=list)
    threshold: float = float("nan")
    timing: Optional[dict] = None

    def __len__(self):
        return len(self.score)

    def table(self):
        """The columns of the CSV table, by name, in its order."""
        return {name: getattr(self, name) for name in COLUMNS}

    def _columns(self):
        return {name: getattr(self, name) for name in COLUMNS + ("slant", "orient", "x", "y", "local_max")}


def _options(scales, threshold, max_detections, overlap, slants):
    options = {"threshold": threshold, "max_detections": max_detections, "overlap": overlap, "slants": slants}
    if scales is not None:
        try:
            options["min_scale"], options["max_scale"], options["scale_step"] = scales
        except (TypeError, ValueError):
            raise TypeError("scales must be (min, max, step): the smallest and largest scale and the ratio of "
                            "neighbouring scales") from None
    return options


def detect(template, images, *, scales=None, threshold=None, max_detections=DEFAULTS["max_detections"],
           overlap=DEFAULTS["overlap"], slants=tuple(DEFAULTS["slants"]), verbose=False, threads=None, client=None):
    """Finds the template (a Result of learn_template or load) in images
    larger than its own: a folder, files or arrays, as score_images takes
    them.

    Each image is searched at the scales min, min * step, ... up to max
    (scales=(min, max, step), default DEFAULTS: 0.5 to 2 in steps of
    2^(1/4); scale s looks for the object in a box s times the template's
    image_size). slants (default (0,)) are the leans searched:
    slant s finds an object leaning s columns right for each row upwards
    (italic type leans about 0.2), the image sheared back by s and searched
    as it is at slant 0, at the cost of a pyramid a slant. At each scale the
    score of the template is worked out at every position at once, without
    the suppression between elements that score_images applies; the highest
    peaks over positions, scales and slants (4 * max_detections of them,
    thinned by overlap) are then scored exactly, as score_images scores the
    window cut out of the (sheared) image, and that score is the one
    reported. Of two boxes overlapping by more than
    overlap (their intersection over the smaller box) the lower is dropped; detections
    scoring below threshold are left out (None: half the median of the
    template's training scores, which a window holding the object scores
    about as high as, while background scores far lower); at most
    max_detections an image. verbose shows a progress bar and the time of
    each stage. With client (a distributed.Client, e.g. of
    tavrin.cluster.connect) the images are searched on the Dask cluster's
    workers, to the same detections in the same order. Returns Detections.
    Raises OptionError for a bad option,
    ImageError for an image that cannot be read or is smaller than the
    template at every scale, and KeyboardInterrupt on Ctrl-C.
    """
    options = _options(scales, threshold, max_detections, overlap, slants)
    fields = _template_fields(template)
    started = time.perf_counter()
    with progress_bars(verbose) as on_progress:
        if client is None:
            out = _core.detect(fields, images, options, _thread_count(threads), on_progress)
        else:
            out = _detect_on_cluster(client, fields, images, options, threads, on_progress)
    timing = dict(out["timing"], total=time.perf_counter() - started)
    if verbose:
        _print_now(f"{len(out['names'])} images, {len(out['detections']['score'])} detections\n"
                   f"Timing: read {timing['read']:.2f} s, pyramid {timing['pyramid']:.2f} s, rescore "
                   f"{timing['rescore']:.2f} s, total {timing['total']:.2f} s\n")
    return Detections(names=out["names"], threshold=out["threshold"], timing=timing, **out["detections"])


def _detect_chunk(images, fields, options, threads):
    """The core's detect of one chunk of images, on a worker."""
    return _core.detect(fields, images, options, threads)


def _detect_on_cluster(client, fields, images, options, threads, on_progress):
    """_core.detect's result for images searched chunk by chunk on the
    cluster: each image's detections depend on that image alone, so the
    chunks' are joined, their images counted on from the chunks before."""
    from tavrin import cluster

    progress = None if on_progress is None else lambda done, total: on_progress("detecting", done, total)
    names, parts = cluster.map_images(client, _detect_chunk, images, args=(fields, options), threads=threads,
                                      on_progress=progress)
    first, offsets = 0, []
    for part in parts:
        offsets.append(first)
        first += len(part["names"])
    columns = {}
    for name in parts[0]["detections"] if parts else ():
        pieces = [p["detections"][name] for p in parts]
        columns[name] = [] if name == "name" else np.concatenate(pieces)
    if parts:
        columns["image"] = np.concatenate([p["detections"]["image"] + o for p, o in zip(parts, offsets)])
        columns["name"] = [names[i] for i in columns["image"]]
    timing = {stage: sum(p["timing"][stage] for p in parts) for stage in ("read", "pyramid", "rescore")}
    threshold = parts[0]["threshold"] if parts else float("nan")
    return {"detections": columns, "names": list(names), "threshold": threshold, "timing": timing}


def write_detections_csv(detections, path):
    """Writes the detections' table (image,name,rank,score,row,col,height,
    width,scale; image, row and col from 1 as in the other tables) to path,
    a file name or an open text file; the bytes of Octave's
    writeDetectionsCsv for the same detections."""
    text = _core.detections_csv(detections._columns())
    if hasattr(path, "write"):
        path.write(text.decode("utf-8", "surrogateescape"))
    else:
        _core.detections_csv(detections._columns(), path)


def draw_detections(template, images, detections, folder, scale=1, threads=None):
    """Writes a picture of every image with its detections into folder:
    the image faded, each box outlined with its rank and score, and the
    template as the window found it drawn in red over the box, leaning by its
    slant. images
    must be those the detections were found in. Returns the paths."""
    return _core.write_detection_pictures(_template_fields(template), images, detections._columns(),
                                          detections.names, folder, scale, _thread_count(threads))
