"""The options of learn_template: checked, defaults filled in, by the same
rules as the MATLAB/Octave front end (matlab/templateOptions.m).

Python names are snake_case; the template file keeps the camelCase names of
the Octave side (CAMEL below). The element size, the shift limit and the step
default in proportion to the smaller side n of image_size:
    subsample_step        max(1, round(n/100))
    half_size             max(1, round(n/20))
    location_shift_limit  max(1, round(3*n/(80*subsample_step)))
Each is worked out from the options given, and a given value always wins.
"""
import math
import numbers

INT32_MAX = 2**31 - 1

# Every option in the order of the template file, with its default; None
# for the defaults that follow from the others.
DEFAULTS = {
    "num_orient": 16, "half_size": None, "location_shift_limit": None, "subsample_step": None,
    "orient_shift_limit": 1, "num_element": 30, "saturation": 6, "likelihood_mode": 1, "threshold": 0.1,
    "num_bucket": 100, "deformed_draw_count": None, "image_size": (80, 80), "inhibition_cutoff": 0.2,
    "verbose": True,
}
CAMEL = {name: name.split("_")[0] + "".join(w.title() for w in name.split("_")[1:]) for name in DEFAULTS}
SNAKE = {camel: name for name, camel in CAMEL.items()}


class OptionError(ValueError):
    """An option out of range, or of the wrong kind; the message names it."""


def _round_half_away(v):
    # MATLAB's round: halves away from zero.
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def _number(name, v):
    if isinstance(v, bool) and name not in ("likelihood_mode", "verbose"):
        raise OptionError(f"option {name} must be a real number; got {v!r}")
    if not isinstance(v, numbers.Real):
        raise OptionError(f"option {name} must be a real number; got {type(v).__name__} {v!r}")
    return v


def _whole(options, name, lowest, highest):
    v = _number(name, options[name])
    if not (math.isfinite(v) and v == int(v) and lowest <= v <= highest):
        raise OptionError(f"option {name} must be a whole number from {lowest} to {highest}; got {v!r}")
    options[name] = int(v)


def _require(name, ok, expected, value):
    if not ok:
        raise OptionError(f"option {name} must be {expected}; got {value!r}")


def _image_size(v):
    try:
        size = [_number("image_size", s) for s in v]
    except TypeError:
        size = []
    ok = len(size) == 2 and all(math.isfinite(s) and s == int(s) and s >= 1 for s in size)
    _require("image_size", ok and size[0] * size[1] <= INT32_MAX, "two whole numbers, rows and columns", v)
    return (int(size[0]), int(size[1]))


def template_options(**given):
    """Every option, checked, defaults filled in. Unknown names raise
    TypeError, values out of range OptionError (a ValueError)."""
    unknown = sorted(set(given) - set(DEFAULTS))
    if unknown:
        raise TypeError(f"unknown option {unknown[0]!r}; the options are {', '.join(DEFAULTS)}")
    options = {name: given[name] if given.get(name) is not None else default for name, default in DEFAULTS.items()}

    options["image_size"] = _image_size(options["image_size"])
    n = min(options["image_size"])
    if options["subsample_step"] is None:
        options["subsample_step"] = max(1, _round_half_away(n / 100))
    if options["half_size"] is None:
        options["half_size"] = max(1, _round_half_away(n / 20))
    _whole(options, "subsample_step", 1, INT32_MAX)
    if options["location_shift_limit"] is None:
        options["location_shift_limit"] = max(1, _round_half_away(3 * n / (80 * options["subsample_step"])))
    if options["deformed_draw_count"] is None:
        options["deformed_draw_count"] = options["num_element"]

    # The upper limits are those of the core's 32-bit arithmetic and tables.
    _whole(options, "num_orient", 1, 46340)
    _whole(options, "half_size", 0, 23169)
    _whole(options, "num_element", 1, INT32_MAX)
    _whole(options, "num_bucket", 1, 2**24)
    _whole(options, "location_shift_limit", 0, 2**20)
    _whole(options, "orient_shift_limit", 0, INT32_MAX)
    _whole(options, "deformed_draw_count", 0, INT32_MAX)
    mode = _number("likelihood_mode", options["likelihood_mode"])
    _require("likelihood_mode", mode in (0, 1), "0 or 1", mode)
    options["likelihood_mode"] = int(mode)
    verbose = _number("verbose", options["verbose"])
    _require("verbose", verbose in (0, 1), "True or False", verbose)
    options["verbose"] = bool(verbose)
    saturation = _number("saturation", options["saturation"])
    _require("saturation", math.isfinite(saturation) and saturation > 0, "a positive number", saturation)
    top = saturation if options["likelihood_mode"] else math.sqrt(saturation)
    # With a threshold of 0 or below, the core keeps candidates that score
    # nothing, down to positions off its candidate grid, and may select them.
    threshold = _number("threshold", options["threshold"])
    _require("threshold", math.isfinite(threshold) and 0 < threshold < top,
             f"a number above 0 and below {top:g}, the top of the score range", threshold)
    cutoff = _number("inhibition_cutoff", options["inhibition_cutoff"])
    _require("inhibition_cutoff", math.isfinite(cutoff) and 0 <= cutoff < 1, "a number in [0, 1)", cutoff)
    # Each orientation must be searched at most once around an element.
    _require("orient_shift_limit", 2 * options["orient_shift_limit"] + 1 <= options["num_orient"],
             "at most (num_orient-1)/2", options["orient_shift_limit"])
    # Candidates stand on multiples of subsample_step, from grid index
    # (h+1)//s + 1 + L up to (size-h)//s - 1 - L; at least one must remain.
    h, s, L = options["half_size"], options["subsample_step"], options["location_shift_limit"]
    smallest = h + s * ((h + 1) // s + 2 + 2 * L)
    _require("image_size", min(options["image_size"]) >= smallest,
             f"at least {smallest} by {smallest} for half_size {h}, subsample_step {s} and "
             f"location_shift_limit {L}", options["image_size"])
    return options
