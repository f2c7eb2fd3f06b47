"""tavrin.learn: the learning core from NumPy arrays.

The caller's arrays are never changed: they are copied into fresh float64
arrays in the core's layout (each map column-major, x fastest), the core runs
on those, and its outcome becomes the exceptions and warnings that Python
callers expect, naming the parameters as this function does.
"""
import numbers
import operator
import re
import sys
import warnings
from dataclasses import dataclass
from typing import Optional

import numpy as np

from tavrin import _core
from tavrin.options import INT32_MAX


class CandidatesExhausted(UserWarning):
    """The candidates ran out before num_element elements were selected."""

    __module__ = "tavrin"


@dataclass
class Result:
    """What a learning run returns; x and y are 0-based indices into a map.

    orient, x, y, mean, gain  one entry per selected element
    image_score       (num_image,)
    template_sketch   (size_x, size_y)
    image_sketches    (num_image, size_x, size_y)
    step_sketches     (num_selected, size_x, size_y): sketch k holds the
                      elements selected at step k and after
    responses         the suppressed response maps, when asked for

    learn_template and load also fill options (the options used, by their
    Python names), filter (the filter parameters), names (one per image)
    and, for learn_template, images (the grayscale images learned from) and
    timing (the seconds of each stage: read, filter, select, total). A
    template read with load has no sketches.
    """

    orient: np.ndarray
    x: np.ndarray
    y: np.ndarray
    mean: np.ndarray
    gain: np.ndarray
    image_score: np.ndarray
    template_sketch: Optional[np.ndarray] = None
    image_sketches: Optional[np.ndarray] = None
    step_sketches: Optional[np.ndarray] = None
    responses: Optional[np.ndarray] = None
    options: Optional[dict] = None
    filter: Optional[dict] = None
    names: Optional[list] = None
    images: Optional[np.ndarray] = None
    timing: Optional[dict] = None

    @property
    def num_selected(self):
        return len(self.orient)


# The core's inputs by the names this module gives them. The counts that the
# shapes of the arrays give are reported against the array.
_PARAMETER = {
    "numImage": "responses", "numOrient": "responses", "sizeX": "responses", "sizeY": "responses",
    "responseMaps": "responses", "inhibitionMaps": "inhibition", "symbolMaps": "symbols",
}
_INTEGERS = ("half_size", "location_shift_limit", "orient_shift_limit", "subsample_step", "num_element",
             "likelihood_mode", "num_bucket", "deformed_draw_count")
_REALS = ("saturation", "threshold")


def snake_case(name):
    """numOrient -> num_orient, sizeX -> size_x."""
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()


def _python_message(message):
    """The core's message with every camelCase name in this module's form."""
    return re.sub(r"\b[a-z]+(?:[A-Z][a-z0-9]*)+\b", lambda m: snake_case(m.group(0)), message)


def _integer(name, value):
    # Like NumPy's own sizes and indices: an integer, not a float that holds
    # one; a flag may also be a bool.
    if isinstance(value, (bool, np.bool_)) and name != "likelihood_mode":
        raise TypeError(f"{name} must be an integer; got {value!r}")
    try:
        whole = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer; got {type(value).__name__} {value!r}") from None
    if not -INT32_MAX - 1 <= whole <= INT32_MAX:
        raise ValueError(f"{name}: {whole} lies outside the 32-bit integer range")
    return whole


def _real(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number; got {type(value).__name__} {value!r}")
    value = float(value)
    if not np.isfinite(value):
        raise ValueError(f"{name} must be finite; got {value}")
    return value


def _real_array(name, value, ndim):
    """value as an array of real numbers with ndim dimensions (not a copy)."""
    array = np.asarray(value)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers; got an array of dtype {array.dtype}")
    if array.ndim != ndim:
        raise ValueError(f"{name} must have {ndim} dimensions; got shape {array.shape}")
    return array


def _require_finite(name, array):
    """NaN or infinity in the maps is refused (the core would take it as it is)."""
    finite = np.isfinite(array)
    if not finite.all():
        where = tuple(int(k) for k in np.argwhere(~finite)[0])
        raise ValueError(f"{name} must hold finite values; got {array[where]} at index {where}")


def _require_shape(name, array, shape, meaning):
    if array.shape != shape:
        raise ValueError(f"{name} must have shape {shape} ({meaning}); got {array.shape}")


def _fresh(array, axes):
    """A new C-contiguous float64 copy of array with its axes reordered."""
    return np.array(array.transpose(axes), dtype=np.float64, order="C", copy=True)


def _print_now(line):
    # Each element's line as the core selects it: the progress of a long run.
    sys.stdout.write(line)
    sys.stdout.flush()


def _thread_count(threads):
    """threads, checked, or the default when None."""
    if threads is None:
        return _core.default_thread_count()
    threads = _integer("threads", threads)
    if threads < 1:
        raise ValueError(f"threads must be at least 1; got {threads}")
    return threads


def issue_core_warnings(core_warnings, num_selected, num_element, stacklevel=3):
    """The core's warnings (Warning, message) as Python warnings, from the caller's caller."""
    for warning, _ in core_warnings:
        if warning == _core.Warning.CANDIDATES_EXHAUSTED:
            warnings.warn(f"the candidates ran out: {num_selected} of {num_element} elements were selected",
                          CandidatesExhausted, stacklevel=stacklevel)


def _raise_fault(fault, input_name, message):
    parameter = _PARAMETER.get(input_name, snake_case(input_name or ""))
    text = f"{parameter}: {_python_message(message)}" if parameter else _python_message(message)
    if fault == _core.FaultKind.OUT_OF_MEMORY:
        raise MemoryError(text)
    raise ValueError(text)


def learn(responses, inhibition, symbols, *, half_size, location_shift_limit, orient_shift_limit,
          subsample_step, num_element, saturation, likelihood_mode, threshold, num_bucket,
          deformed_draw_count, threads=None, verbose=False, return_responses=False):
    """Selects num_element elements shared by a set of response maps.

    responses   (num_image, num_orient, size_x, size_y): the map of image i
                at orientation o is responses[i, o], x its row, y its column
    inhibition  (num_orient, num_orient, 4h+1, 4h+1): inhibition[a, b] is the
                factor map that an element found at orientation a applies to
                the orientation-b responses around it (centre = the element)
    symbols     (num_orient, 2h+1, 2h+1): the picture drawn for an element
    h is half_size. The other parameters are those of the Tavrin1 command.

    threads     threads of the call (default: TAVRIN_THREADS, else every
                hardware thread), at most 256 like TAVRIN_THREADS: more are
                taken as 256; the results are the same whatever the number
    verbose     print one line per selected element, as it is selected
    return_responses  also return the maps as the suppression left them

    The inputs are never changed. Returns a Result; x and y are 0-based. If
    the candidates run out first, the result holds the elements selected
    so far and a CandidatesExhausted warning says how many. Bad input
    raises TypeError or ValueError naming the parameter; MemoryError when
    the work memory cannot be had. Ctrl-C stops the call within
    milliseconds and raises KeyboardInterrupt.
    """
    given = dict(half_size=half_size, location_shift_limit=location_shift_limit,
                 orient_shift_limit=orient_shift_limit, subsample_step=subsample_step,
                 num_element=num_element, saturation=saturation, likelihood_mode=likelihood_mode,
                 threshold=threshold, num_bucket=num_bucket, deformed_draw_count=deformed_draw_count)
    scalars = {name: _integer(name, given[name]) for name in _INTEGERS}
    scalars.update({name: _real(name, given[name]) for name in _REALS})

    responses = _real_array("responses", responses, 4)
    num_image, num_orient, size_x, size_y = responses.shape
    for count in responses.shape:
        if count > INT32_MAX:
            raise ValueError(f"responses: shape {responses.shape} has a side beyond the 32-bit integer range")
    params = _core.params(num_image=num_image, num_orient=num_orient, size_x=size_x, size_y=size_y, **scalars)
    fault = _core.check_params(params)
    if fault is not None:
        _raise_fault(*fault)

    h = scalars["half_size"]
    inhibition = _real_array("inhibition", inhibition, 4)
    _require_shape("inhibition", inhibition, (num_orient, num_orient, 4 * h + 1, 4 * h + 1),
                   "num_orient, num_orient, 4*half_size+1, 4*half_size+1")
    symbols = _real_array("symbols", symbols, 3)
    _require_shape("symbols", symbols, (num_orient, 2 * h + 1, 2 * h + 1),
                   "num_orient, 2*half_size+1, 2*half_size+1")
    for name, array in (("inhibition", inhibition), ("symbols", symbols)):
        _require_finite(name, array)
    threads = _thread_count(threads)

    # Map i + o * num_image, column-major: axes (o, i, y, x) in C order,
    # copied on the call's threads (the copy of large maps on one thread was
    # most of a first call's time), which also find whether all are finite.
    work, finite = _core.work_maps(np.asarray(responses, dtype=np.float64), threads)
    if not finite:
        _require_finite("responses", responses)
    # Factor map a + b * num_orient: axes (b, a, column, row).
    out = _core.learn(work, _fresh(inhibition, (1, 0, 3, 2)), _fresh(symbols, (0, 2, 1)), params, threads,
                      _print_now if verbose else None)
    if out["fault"] != _core.FaultKind.NONE:
        _raise_fault(out["fault"], out["input"], out["message"])

    n = out["num_selected"]
    issue_core_warnings(out["warnings"], n, scalars["num_element"])

    return Result(
        orient=out["orient"][:n].astype(np.int64),
        x=out["x"][:n].astype(np.int64) - 1,
        y=out["y"][:n].astype(np.int64) - 1,
        mean=out["mean"][:n],
        gain=out["gain"][:n],
        image_score=out["image_score"],
        template_sketch=out["template_sketch"].T,
        image_sketches=out["image_sketches"].transpose(0, 2, 1),
        step_sketches=out["step_sketches"][:n].transpose(0, 2, 1),
        responses=work.transpose(1, 0, 3, 2) if return_responses else None,
    )
