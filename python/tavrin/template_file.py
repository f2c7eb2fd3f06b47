"""The template file (JSON, "tavrin-template" version 1) and the CSV tables,
written and read by the core (src/template) as every front writes and reads
them: options under their camelCase names, element positions from 1, no
image data; numbers as the shortest text that reads back to the same
double, NaN and Inf as null (read back as NaN)."""
from tavrin import _core
from tavrin._learn import Result
from tavrin.images import ImageError


class TemplateFileError(ValueError):
    """A file that is not a template this version can read, or a template
    that could not be read back; the message names the file and the field
    at fault ("elements[3].x")."""

    __module__ = "tavrin"


def _elements(result):
    return result.orient, result.x, result.y, result.mean, result.gain


def save(result, path):
    """Writes the template of result (from learn_template or load) to path.
    Raises TemplateFileError for a template that could not be read back
    (an element off the candidate grid, a mean not above 0, ...) and
    OSError when the file cannot be written."""
    if result.options is None or result.names is None:
        raise ValueError("the result has no options or names: pass what learn_template or load returns")
    _core.save_template(*_elements(result), result.options, list(result.names), result.image_score, path)


def load(path):
    """The template kept in path, as a Result that score_images takes (no
    sketches). Raises TemplateFileError (a ValueError) naming the file and
    the field for a file that is not a template of this format and version,
    and OSError for a file that cannot be read."""
    try:
        return Result(**_core.load_template(path))
    except ImageError as err:  # the core's UnreadableFile: missing, a folder, unreadable
        raise OSError(str(err)) from None


def _write(target, write):
    """write(path) through the core, or write(None)'s bytes to an open text file."""
    if hasattr(target, "write"):
        # A file name that is not UTF-8 is written back as the bytes it has.
        target.write(write(None).decode("utf-8", "surrogateescape"))
    else:
        write(target)


def write_elements_csv(result, path):
    """elements.csv as the Octave front writes it: step,orient,x,y,mean,gain,
    one row per element in the order of selection; step and x, y count from
    1, orient from 0. path may also be an open text file."""
    _write(path, lambda target: _core.elements_csv(*_elements(result), target))


def write_scores_csv(names, scores, path):
    """scores.csv as the Octave front writes it: image,name,score, one row per
    image, image counting from 1, the name quoted (inner quotes doubled), as
    spreadsheets and pandas read it. path may also be an open text file."""
    names = list(names)
    _write(path, lambda target: _core.scores_csv(names, scores, target))
