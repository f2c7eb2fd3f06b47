"""The pictures of a learned template, as 8-bit PNG files, drawn by the core
(src/pictures) as every front draws them: the same bytes from Python and
from MATLAB/Octave (writeTemplatePictures, drawScoredImages)."""
import warnings

from tavrin import _core

ORDERS = ("input", "descend", "ascend")


class TilesLeftOut(UserWarning):
    """A picture's grid shows fewer of the images than it was given (max_tiles)."""

    __module__ = "tavrin"


def _say_left_out(picture, shown, total):
    if shown < total:
        warnings.warn(f"{picture} shows {shown} of {total} images (max_tiles)", TilesLeftOut, stacklevel=3)


def write_pictures(result, folder, scale=None, max_tiles=64, order="input"):
    """Writes the pictures of result (what learn_template returns) into
    folder, made if missing, as 8-bit PNGs, all but scores.png enlarged
    scale times (default max(1, round(320/max(image_size)))):
      template.png  the template: each element a dark bar along its edge
      images.png    every training image, faded, with the template in red
                    as that image deforms it, labelled with its file name
                    and "k: score" (k from 1 in the order of the names)
      steps.png     tile k holds the first k elements, the k-th in red
      scores.png    the mean score (blue) and the gain (red) of each step,
                    with the threshold dashed
    max_tiles caps the tiles of a grid (steps.png then shows steps spread
    evenly); order ("input", "descend" or "ascend" by score) orders the
    tiles of images.png. When images.png leaves images out, a TilesLeftOut
    warning says so. Returns the paths by picture name. Raises OptionError for a
    bad scale, max_tiles or order, OSError when a file cannot be written."""
    if result.options is None or result.images is None or result.image_sketches is None:
        raise ValueError("write_pictures needs what learn_template returns (options, images and sketches)")
    files, counts = _core.write_pictures(result.options, result.orient, result.x, result.y, result.mean,
                                         result.gain, result.images, result.image_sketches, list(result.names),
                                         result.image_score, folder, scale, max_tiles, order)
    # steps.png spreads its steps evenly over the grid by design.
    _say_left_out(files["images"], *counts["images"])
    return files


def draw_scored_images(result, scores, path, scale=None, max_tiles=64, order="input"):
    """Draws the images that score_images scored with their deformed
    templates into one PNG at path (its folder made if missing), laid out
    as images.png; the options are those of write_pictures. Each image's
    sketch is drawn as the core draws a training image: element k where the
    image's local maximum at it is above 0, at the image's own place for the
    first deformed_draw_count elements and at the template's for the others.
    Returns the sketches (num_image, rows, cols)."""
    sketches, shown, total = _core.draw_scored_images(
        result.options, result.orient, result.x, result.y, scores.orient, scores.x, scores.y, scores.local_max,
        scores.images, list(scores.names), scores.score, path, scale, max_tiles, order)
    _say_left_out(str(path), shown, total)
    return sketches
