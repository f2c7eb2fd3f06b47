"""The pictures of a learned template, as 8-bit PNG files: the same pictures
as the MATLAB/Octave front end's writeTemplatePictures and drawScoredImages,
with the labels drawn in a TrueType font."""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from tavrin._core import element_symbols

RED = np.array([0.85, 0.0, 0.0])
ORDERS = ("input", "descend", "ascend")


def _ink(sketch):
    # Symbols hold values in [0, 1]; clamp in case a caller drew other values.
    return np.clip(sketch, 0, 1)


def draw_elements(shape, orient, x, y, symbols):
    """Elements stamped with their symbols (orient from 0, x and y 0-based)
    onto zeros of shape, keeping the larger value at every pixel and
    clipping at the border: on a template's elements, its template sketch."""
    sketch = np.zeros(shape)
    h = (symbols.shape[1] - 1) // 2
    for o, xk, yk in zip(orient, x, y):
        x0, x1, y0, y1 = max(0, xk - h), min(shape[0], xk + h + 1), max(0, yk - h), min(shape[1], yk + h + 1)
        piece = symbols[o, x0 - xk + h:x1 - xk + h, y0 - yk + h:y1 - yk + h]
        sketch[x0:x1, y0:y1] = np.maximum(sketch[x0:x1, y0:y1], piece)
    return sketch


def _label_font(size):
    """DejaVu Sans, which matplotlib carries; PIL's bitmap font without it."""
    import matplotlib

    try:
        return ImageFont.truetype(os.path.join(matplotlib.get_data_path(), "fonts", "ttf", "DejaVuSans.ttf"), size)
    except OSError:
        return ImageFont.load_default()


def _grid(tiles, labels, scale):
    """The tiles (values in [0, 1], gray or RGB, of one size) enlarged scale
    times, ceil(sqrt(n)) to a row on white with a gap, each under a light
    strip with its label's lines, each line cut to the tile's width."""
    tiles = [np.repeat(np.repeat(t, scale, axis=0), scale, axis=1) for t in tiles]
    rows, cols = tiles[0].shape[:2]
    font = _label_font(max(10, min(3 * scale + 4, cols // 12)))
    line = font.getbbox("Ag")[3] + 2
    strip = line * max(len(lines) for lines in labels) + 2
    columns = int(np.ceil(np.sqrt(len(tiles))))
    cell_rows, cell_cols = strip + rows + scale, cols + scale
    grid = np.ones((-(-len(tiles) // columns) * cell_rows - scale, columns * cell_cols - scale) + tiles[0].shape[2:])
    for k, tile in enumerate(tiles):
        top, left = (k // columns) * cell_rows, (k % columns) * cell_cols
        grid[top:top + strip, left:left + cols] = 0.88
        grid[top + strip:top + strip + rows, left:left + cols] = tile
    picture = Image.fromarray(np.round(np.clip(grid, 0, 1) * 255).astype(np.uint8))
    draw = ImageDraw.Draw(picture)
    for k, lines in enumerate(labels):
        top, left = (k // columns) * cell_rows, (k % columns) * cell_cols
        for j, text in enumerate(lines):
            # A file name may hold a newline or other control characters.
            text = "".join(c if c.isprintable() else "?" for c in text)
            while text and draw.textlength(text, font=font) > cols - 2:
                text = text[:-1]
            draw.text((left + 2, top + 1 + j * line), text, fill="black", font=font)
    return picture


def _scored_grid(images, sketches, names, scores, scale, max_tiles, order):
    """Every image faded (shown by its own range, so images in 0..255 are not
    washed out) with its sketch over it in red, labelled with its file name
    and "index: score" (index from 1), in the given order, at most max_tiles."""
    shown = np.arange(len(images))
    if order != "input":
        shown = np.argsort(scores if order == "ascend" else -np.asarray(scores), kind="stable")
    shown = shown[:max_tiles]
    tiles, labels = [], []
    for k in shown:
        image = images[k]
        lo, hi = min(0.0, float(image.min())), max(1.0, float(image.max()))
        faded = np.repeat((0.4 + 0.6 * (image - lo) / (hi - lo))[:, :, None], 3, axis=2)
        alpha = _ink(sketches[k])[:, :, None]
        tiles.append((1 - alpha) * faded + alpha * RED)
        labels.append([os.path.basename(names[k]), f"{k + 1}: {scores[k]:.2f}"])
    return _grid(tiles, labels, scale)


def _picture_options(result, scale, max_tiles, order):
    """The scale (default: about 320 pixels a tile), checked with the rest."""
    if scale is None:
        scale = max(1, round(320 / max(result.options["image_size"])))
    for name, value in (("scale", scale), ("max_tiles", max_tiles)):
        if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < 1:
            raise ValueError(f"{name} must be a whole number of at least 1; got {value!r}")
    if order not in ORDERS:
        raise ValueError(f"order must be one of {', '.join(ORDERS)}; got {order!r}")
    return int(scale)


def _step_tiles(result, symbols, max_tiles):
    """Steps spread evenly from the first to the last; tile k holds the first
    k elements, the k-th in red, labelled k, or "k = j" when element k is
    element j selected again."""
    n = result.num_selected
    if n == 0:
        return [np.ones(tuple(result.options["image_size"]) + (3,))], [["no element"]]
    steps = sorted(set(int(np.floor(s + 0.5)) for s in np.linspace(1, n, min(n, max_tiles))))
    shape = tuple(result.options["image_size"])
    tiles, labels = [], []
    elements = list(zip(result.orient.tolist(), result.x.tolist(), result.y.tolist()))
    for k in steps:
        earlier = _ink(draw_elements(shape, result.orient[:k - 1], result.x[:k - 1], result.y[:k - 1], symbols))
        newest = _ink(draw_elements(shape, result.orient[k - 1:k], result.x[k - 1:k], result.y[k - 1:k], symbols))
        dark = 1 - np.maximum(earlier, newest)
        tiles.append(np.stack([1 - np.maximum(earlier, 0.15 * newest), dark, dark], axis=2))
        again = elements.index(elements[k - 1]) + 1
        labels.append([str(k) if again == k else f"{k} = {again}"])
    return tiles, labels


def _scores_plot(result, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, axes = pyplot.subplots(figsize=(5.6, 3.0), dpi=100)
    steps = np.arange(1, result.num_selected + 1)
    axes.axhline(0, color="0.85", linewidth=1)
    axes.plot(steps, result.mean, "o-", color=(0.1, 0.3, 0.8), markersize=3, label="mean score")
    axes.plot(steps, result.gain, "o-", color=(0.85, 0.1, 0.1), markersize=3, label="gain")
    axes.axhline(result.options["threshold"], color="0.55", linestyle="--", label="threshold")
    axes.set_xlabel("step")
    axes.legend(ncol=3, loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False)
    figure.tight_layout()
    figure.savefig(path)
    pyplot.close(figure)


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
    tiles of images.png. Returns the paths by picture name."""
    if result.options is None or result.images is None or result.image_sketches is None:
        raise ValueError("write_pictures needs what learn_template returns (options, images and sketches)")
    scale = _picture_options(result, scale, max_tiles, order)
    os.makedirs(folder, exist_ok=True)
    files = {name: os.path.join(folder, name + ".png") for name in ("template", "images", "steps", "scores")}
    symbols = element_symbols(result.options["num_orient"], result.options["half_size"])
    shape = tuple(result.options["image_size"])

    template = 1 - _ink(draw_elements(shape, result.orient, result.x, result.y, symbols))
    Image.fromarray(np.round(np.repeat(np.repeat(template, scale, 0), scale, 1) * 255).astype(np.uint8)) \
        .save(files["template"])
    _scored_grid(result.images, result.image_sketches, result.names, result.image_score, scale, max_tiles,
                 order).save(files["images"])
    _grid(*_step_tiles(result, symbols, max_tiles), scale).save(files["steps"])
    _scores_plot(result, files["scores"])
    return files


def scored_sketches(result, scores):
    """The sketch of each scored image, as the core draws a training image:
    element k where the image's local maximum at it is above 0, at the
    image's own place for the first deformed_draw_count elements and at the
    template's place for the others."""
    options = result.options
    symbols = element_symbols(options["num_orient"], options["half_size"])
    deformed = np.arange(result.num_selected) < options["deformed_draw_count"]
    sketches = []
    for i in range(len(scores.images)):
        drawn = scores.local_max[i] > 0
        orient = np.where(deformed, scores.orient[i], result.orient)[drawn]
        x = np.where(deformed, scores.x[i], result.x)[drawn]
        y = np.where(deformed, scores.y[i], result.y)[drawn]
        sketches.append(draw_elements(tuple(options["image_size"]), orient, x, y, symbols))
    return np.array(sketches).reshape((len(sketches),) + tuple(options["image_size"]))


def draw_scored_images(result, scores, path, scale=None, max_tiles=64, order="input"):
    """Draws the images that score_images scored with their deformed
    templates into one PNG at path, laid out as images.png; the options are
    those of write_pictures. Returns the sketches (see scored_sketches)."""
    scale = _picture_options(result, scale, max_tiles, order)
    sketches = scored_sketches(result, scores)
    folder = os.path.dirname(os.fspath(path))
    if folder:
        os.makedirs(folder, exist_ok=True)
    _scored_grid(scores.images, sketches, scores.names, scores.score, scale, max_tiles, order).save(path)
    return sketches
