"""The pictures of a learned template, as 8-bit PNG files: the same pictures
as the MATLAB/Octave front end's writeTemplatePictures."""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from tavrin.frontend import element_symbols

RED = np.array([0.85, 0.0, 0.0])


def _label_font(scale):
    """DejaVu Sans, which matplotlib carries, sized for tiles enlarged scale
    times; PIL's small bitmap font where it cannot be loaded."""
    import matplotlib

    path = os.path.join(matplotlib.get_data_path(), "fonts", "ttf", "DejaVuSans.ttf")
    try:
        return ImageFont.truetype(path, max(10, 3 * scale))
    except OSError:
        return ImageFont.load_default()


def _ink(sketch):
    # Symbols hold values in [0, 1]; clamp in case a caller drew other values.
    return np.clip(sketch, 0, 1)


def _shown(image):
    """An image in 0..1 by its own range: 0..1 stays, 0..255 is scaled."""
    lo, hi = min(0.0, float(image.min())), max(1.0, float(image.max()))
    return (image - lo) / (hi - lo)


def _enlarge(image, scale):
    return np.repeat(np.repeat(image, scale, axis=0), scale, axis=1)


def _to_picture(values):
    return Image.fromarray(np.round(np.clip(values, 0, 1) * 255).astype(np.uint8))


def _grid(tiles, labels, scale):
    """Tiles of one size, enlarged, row by row on white with a gap, each with
    its label in a strip below it."""
    tiles = [_to_picture(_enlarge(t, scale)) for t in tiles]
    width, height = tiles[0].size
    font = _label_font(scale)
    strip = font.getbbox("Ag")[3] + 2  # the label's strip under a tile
    columns = int(np.ceil(np.sqrt(len(tiles))))
    rows = int(np.ceil(len(tiles) / columns))
    cell_w, cell_h = width + scale, height + strip + scale
    grid = Image.new(tiles[0].mode, (columns * cell_w - scale, rows * cell_h - scale), "white")
    draw = ImageDraw.Draw(grid)
    for k, (tile, label) in enumerate(zip(tiles, labels)):
        left, top = (k % columns) * cell_w, (k // columns) * cell_h
        grid.paste(tile, (left, top))
        while label and draw.textlength(label, font=font) > width:
            label = label[:-2] + "~"  # cut what does not fit
        draw.text((left + 1, top + height + 1), label, fill="black", font=font)
    return grid


def _first_elements_sketches(result):
    """Sketch k holds the first k + 1 elements, drawn as the core draws them
    (per-pixel maximum, clipped at the border)."""
    options = result.options
    h = options["half_size"]
    symbols = element_symbols(options["num_orient"], h)
    rows, cols = result.template_sketch.shape
    sketch = np.zeros((rows, cols))
    sketches = []
    for o, x, y in zip(result.orient, result.x, result.y):
        x0, x1, y0, y1 = max(0, x - h), min(rows, x + h + 1), max(0, y - h), min(cols, y + h + 1)
        piece = symbols[o, x0 - x + h:x1 - x + h, y0 - y + h:y1 - y + h]
        sketch[x0:x1, y0:y1] = np.maximum(sketch[x0:x1, y0:y1], piece)
        sketches.append(sketch.copy())
    return sketches


def _scores_plot(result, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, axes = pyplot.subplots(figsize=(6, 3.5), dpi=100)
    steps = np.arange(1, result.num_selected + 1)
    axes.plot(steps, result.mean, "o-", label="mean score")
    axes.plot(steps, result.gain, "s-", label="gain")
    axes.axhline(result.options["threshold"], color="gray", linestyle="--", label="threshold")
    axes.set_xlabel("step")
    axes.set_title("mean score and gain of each element")
    axes.legend()
    axes.grid(True, alpha=0.3)
    figure.tight_layout()
    figure.savefig(path)
    pyplot.close(figure)


def write_pictures(result, folder, scale=4, sort_by_score=False, max_tiles=100):
    """Writes template.png, images.png, steps.png and scores.png of result
    (what learn_template returns) into folder, made if missing. Pictures are
    enlarged scale times:
      template.png  the template: each element a dark bar along its edge
      images.png    every image, faded, with the template as it deforms it
                    in red, labelled with its name and score; by score,
                    highest first, with sort_by_score; at most max_tiles
      steps.png     tile k shows the first k elements
      scores.png    the mean score and the gain of each step, the
                    threshold dashed
    Returns the paths by picture name."""
    if result.options is None or result.images is None:
        raise ValueError("write_pictures needs what learn_template returns (options and images)")
    if not (isinstance(scale, int) and scale >= 1) or not (isinstance(max_tiles, int) and max_tiles >= 1):
        raise ValueError("scale and max_tiles must be whole numbers of at least 1")
    os.makedirs(folder, exist_ok=True)
    files = {name: os.path.join(folder, name + ".png") for name in ("template", "images", "steps", "scores")}

    _to_picture(_enlarge(1 - _ink(result.template_sketch), scale)).save(files["template"])

    order = np.argsort(-result.image_score, kind="stable") if sort_by_score else np.arange(len(result.images))
    order = order[:max_tiles]
    tiles, labels = [], []
    for i in order:
        faded = np.repeat((0.4 + 0.6 * _shown(result.images[i]))[:, :, None], 3, axis=2)
        alpha = _ink(result.image_sketches[i])[:, :, None]
        tiles.append((1 - alpha) * faded + alpha * RED)
        labels.append(f"{os.path.basename(result.names[i])} {result.image_score[i]:.2f}")
    _grid(tiles, labels, scale).save(files["images"])

    steps = _first_elements_sketches(result)[:max_tiles]
    labels = [str(k + 1) for k in range(len(steps))]
    if not steps:  # a blank tile stands in when no element was selected
        steps, labels = [np.zeros(result.template_sketch.shape)], ["none"]
    _grid([1 - _ink(s) for s in steps], labels, scale).save(files["steps"])

    _scores_plot(result, files["scores"])
    return files
