"""The template file (JSON, "tavrin-template" version 1) and the CSV tables,
the same as the MATLAB/Octave front end writes and reads (writeTemplate,
readTemplate): options under their camelCase names, element positions from
1, no image data. Numbers are written as the shortest text that reads back
to the same double; NaN and Inf as null, read back as NaN."""
import json
import math

import numpy as np

from tavrin._learn import Result
from tavrin.options import CAMEL, SNAKE, OptionError, template_options
from tavrin.template import filter_parameters

FORMAT = "tavrin-template"
VERSION = 1


class TemplateFileError(ValueError):
    """A file that is not a template this version can read."""


def _number(v):
    v = float(v)
    return v if math.isfinite(v) else None


def _whole_or_number(v):
    # Whole numbers as integers, as numberText writes them: 16 and 6, not 16.0 and 6.0.
    if isinstance(v, (bool, np.bool_)):
        return bool(v)
    if isinstance(v, (int, np.integer)):
        return int(v)
    v = _number(v)
    return int(v) if v is not None and v.is_integer() and abs(v) < 1e15 else v


def template_document(result):
    """The JSON document of a learned template, as a dict."""
    if result.options is None or result.names is None:
        raise ValueError("the result has no options or names: pass what learn_template or load returns")
    options = {}
    for name, value in result.options.items():
        options[CAMEL[name]] = [int(s) for s in value] if name == "image_size" else _whole_or_number(value)
    elements = [{"orient": int(o), "x": int(x) + 1, "y": int(y) + 1, "mean": _number(m), "gain": _number(g)}
                for o, x, y, m, g in zip(result.orient, result.x, result.y, result.mean, result.gain)]
    return {"format": FORMAT, "version": VERSION, "options": options,
            "filter": {name: _whole_or_number(value) if isinstance(value, float) else value
                       for name, value in (result.filter or filter_parameters(result.options)).items()},
            "elements": elements,
            "training": {"names": list(result.names), "imageScore": [_number(s) for s in result.image_score]}}


def _encode(value, indent=""):
    """JSON laid out as the Octave front writes it: an object of plain values
    on one line, a list of objects one per line, other lists on one line."""
    inner = indent + "  "
    if isinstance(value, dict):
        parts = [f"{json.dumps(k)}: {_encode(v, inner)}" for k, v in value.items()]
        plain = all(not isinstance(v, (dict, list)) or all(isinstance(e, (int, float)) for e in v)
                    for v in value.values())
        if plain:
            return "{" + ", ".join(parts) + "}"
        return "{\n" + ",\n".join(inner + p for p in parts) + "\n" + indent + "}"
    if isinstance(value, list) and any(isinstance(e, dict) for e in value):
        return "[\n" + ",\n".join(inner + _encode(e, inner) for e in value) + "\n" + indent + "]"
    if isinstance(value, list):
        return "[" + ", ".join(_encode(e, inner) for e in value) + "]"
    return json.dumps(value, allow_nan=False)


def save(result, path):
    """Writes the template of result (from learn_template or load) to path."""
    with open(path, "w", encoding="utf-8") as out:
        out.write(_encode(template_document(result)) + "\n")


def _field(container, name, where):
    if not isinstance(container, dict) or name not in container:
        raise TemplateFileError(f"{where} lacks the field {name!r}")
    return container[name]


def _numbers(values, where):
    if not isinstance(values, list) or not all(v is None or (isinstance(v, (int, float)) and not isinstance(v, bool))
                                               for v in values):
        raise TemplateFileError(f"{where} must be a list of numbers")
    return np.array([math.nan if v is None else v for v in values], dtype=np.float64)


def _whole_numbers(values, where):
    numbers = _numbers(values, where)
    if not all(math.isfinite(v) and v == int(v) for v in numbers):
        raise TemplateFileError(f"{where} must hold whole numbers")
    return numbers.astype(np.int64)


def _same_value(theirs, ours):
    """Equal text, or equal numbers to 1e-12 of their size."""
    if isinstance(ours, str):
        return theirs == ours
    theirs, ours = np.atleast_1d(np.asarray(theirs, dtype=object)), np.atleast_1d(np.asarray(ours, dtype=float))
    if theirs.shape != ours.shape or not all(isinstance(t, (int, float)) for t in theirs):
        return False
    return bool(np.all(np.abs(theirs.astype(float) - ours) <= 1e-12 * np.maximum(1, np.abs(ours))))


def load(path):
    """The template kept in path, as a Result that score_images takes (no
    sketches). Raises TemplateFileError (a ValueError) for a file that is
    not a template of this format and version."""
    try:
        with open(path, encoding="utf-8") as source:
            doc = json.load(source)
    except json.JSONDecodeError as err:
        raise TemplateFileError(f"{path} is not JSON: {err}") from None
    where = f"the template {path}"
    if _field(doc, "format", where) != FORMAT or _field(doc, "version", where) != VERSION:
        raise TemplateFileError(f"{path} is not a {FORMAT} file of version {VERSION}")
    camel_options = _field(doc, "options", where)
    if not isinstance(camel_options, dict):
        raise TemplateFileError(f"{where}: options must be an object")
    unknown = sorted(set(camel_options) - set(SNAKE))
    if unknown:
        raise TemplateFileError(f"{where}: unknown option {unknown[0]!r}")
    try:
        options = template_options(**{SNAKE[k]: v for k, v in camel_options.items()})
    except (OptionError, TypeError) as err:
        raise TemplateFileError(f"{where}: {err}") from None
    filter_ = _field(doc, "filter", where)
    for name, ours in filter_parameters(options).items():
        if not _same_value(_field(filter_, name, f"{where}: filter"), ours):
            raise TemplateFileError(f"{where} was made with a filter whose {name} differs from the one this "
                                    "front end makes for its options")
    elements = _field(doc, "elements", where)
    if not isinstance(elements, list):
        raise TemplateFileError(f"{where}: elements must be a list")
    columns = {name: [_field(e, name, f"{where}: element {k}") for k, e in enumerate(elements)]
               for name in ("orient", "x", "y", "mean", "gain")}
    training = _field(doc, "training", where)
    names = _field(training, "names", f"{where}: training")
    if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
        raise TemplateFileError(f"{where}: training names must be a list of text")
    image_score = _numbers(_field(training, "imageScore", f"{where}: training"), f"{where}: imageScore")
    if len(image_score) != len(names):
        raise TemplateFileError(f"{where}: {len(names)} names but {len(image_score)} scores")
    return Result(orient=_whole_numbers(columns["orient"], f"{where}: orient"),
                  x=_whole_numbers(columns["x"], f"{where}: x") - 1,
                  y=_whole_numbers(columns["y"], f"{where}: y") - 1,
                  mean=_numbers(columns["mean"], f"{where}: mean"),
                  gain=_numbers(columns["gain"], f"{where}: gain"),
                  image_score=image_score,
                  options=options, filter=filter_, names=names)


def _write_lines(target, lines):
    """Writes the lines to target, a path or an open text file."""
    if hasattr(target, "write"):
        target.write("".join(line + "\n" for line in lines))
        return
    # A file name that is not UTF-8 is written back as the bytes it has.
    with open(target, "w", encoding="utf-8", errors="surrogateescape", newline="") as out:
        _write_lines(out, lines)


def _text(v):
    """The shortest text that reads back to v; NaN, Inf and -Inf as such."""
    v = float(v)
    if math.isnan(v):
        return "NaN"
    return repr(v) if math.isfinite(v) else ("Inf" if v > 0 else "-Inf")


def write_elements_csv(result, path):
    """elements.csv as the Octave front writes it: step,orient,x,y,mean,gain,
    one row per element in the order of selection; step and x, y count from
    1, orient from 0."""
    rows = [f"{k + 1},{int(o)},{int(x) + 1},{int(y) + 1},{_text(m)},{_text(g)}"
            for k, (o, x, y, m, g) in enumerate(zip(result.orient, result.x, result.y, result.mean, result.gain))]
    _write_lines(path, ["step,orient,x,y,mean,gain"] + rows)


def write_scores_csv(names, scores, path):
    """scores.csv as the Octave front writes it: image,name,score, one row per
    image, image counting from 1, the name quoted (inner quotes doubled), as
    spreadsheets and pandas read it. path may also be an open text file."""
    rows = [f'{k + 1},"{name.replace(chr(34), chr(34) * 2)}",{_text(s)}'
            for k, (name, s) in enumerate(zip(names, scores))]
    _write_lines(path, ["image,name,score"] + rows)
