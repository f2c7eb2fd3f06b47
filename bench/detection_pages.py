"""Pages for measuring how well the capital A is found: seeded grayscale pages
with a few A's among other glyphs and clutter, their ground truth, the average
precision of a set of detections, and a plain detector to compare with
(normalised cross-correlation of the mean training image).

    python3 bench/detection_pages.py OUT_DIR [--pages 40] [--seed 1]

writes page000.png, ... and truth.csv (page, row, col, height, width of each
A's letter box, 0-based, and its font).
"""
import argparse
import csv
import os
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
import scipy.ndimage
import scipy.signal
from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = Path(__file__).resolve().parents[1]
DATA = ROOT / "matlab" / "data"
FONT_ROOT = Path("/usr/share/fonts")

# None of these file names is among the 27 fonts of matlab/data, so every A on
# a page is a shape the template was not learned from. OTHER_STYLES are other
# weights, italics and obliques of the training fonts' families, and Computer
# Modern. Left out: symbol, dingbat, math, fraktur, script and double-struck
# fonts, the CJK fallback (no Latin letters), Z003 (a swash A) and
# NotoMono-Regular (the glyphs of NotoSansMono-Regular, which is in the
# training set).
OTHER_STYLES = (
    "opentype/freefont/FreeMonoBold.otf",
    "opentype/freefont/FreeMonoBoldOblique.otf",
    "opentype/freefont/FreeMonoOblique.otf",
    "opentype/freefont/FreeSansBoldOblique.otf",
    "opentype/freefont/FreeSansOblique.otf",
    "opentype/freefont/FreeSerifBold.otf",
    "opentype/freefont/FreeSerifBoldItalic.otf",
    "opentype/freefont/FreeSerifItalic.otf",
    "opentype/urw-base35/C059-BdIta.otf",
    "opentype/urw-base35/C059-Bold.otf",
    "opentype/urw-base35/C059-Italic.otf",
    "opentype/urw-base35/NimbusMonoPS-Bold.otf",
    "opentype/urw-base35/NimbusMonoPS-BoldItalic.otf",
    "opentype/urw-base35/NimbusMonoPS-Italic.otf",
    "opentype/urw-base35/NimbusRoman-BoldItalic.otf",
    "opentype/urw-base35/NimbusRoman-Italic.otf",
    "opentype/urw-base35/NimbusSans-BoldItalic.otf",
    "opentype/urw-base35/NimbusSans-Italic.otf",
    "opentype/urw-base35/NimbusSansNarrow-Bold.otf",
    "opentype/urw-base35/NimbusSansNarrow-BoldOblique.otf",
    "opentype/urw-base35/NimbusSansNarrow-Oblique.otf",
    "opentype/urw-base35/P052-Bold.otf",
    "opentype/urw-base35/P052-BoldItalic.otf",
    "opentype/urw-base35/P052-Italic.otf",
    "opentype/urw-base35/URWBookman-Demi.otf",
    "opentype/urw-base35/URWBookman-DemiItalic.otf",
    "opentype/urw-base35/URWBookman-LightItalic.otf",
    "opentype/urw-base35/URWGothic-BookOblique.otf",
    "opentype/urw-base35/URWGothic-DemiOblique.otf",
    "truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "truetype/dejavu/DejaVuSans-Oblique.ttf",
    "truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf",
    "truetype/dejavu/DejaVuSansCondensed-Oblique.ttf",
    "truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "truetype/dejavu/DejaVuSansMono-BoldOblique.ttf",
    "truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
    "truetype/dejavu/DejaVuSerif-Italic.ttf",
    "truetype/dejavu/DejaVuSerifCondensed-Bold.ttf",
    "truetype/dejavu/DejaVuSerifCondensed-BoldItalic.ttf",
    "truetype/dejavu/DejaVuSerifCondensed-Italic.ttf",
    "truetype/lyx/cmr10.ttf",
    "truetype/noto/NotoSansMono-Bold.ttf",
)
# NEW_FAMILIES are families of which the training set has no font at all:
# the regular, bold, italic and bold italic of each (as far as the family
# has them), from Debian's fonts-crosextra-carlito, fonts-crosextra-caladea,
# fonts-linuxlibertine (not its initials and keyboard fonts), fonts-ebgaramond,
# fonts-go, fonts-sil-gentium, fonts-cantarell, fonts-open-sans and fonts-lato.
NEW_FAMILIES = (
    "truetype/crosextra/Carlito-Regular.ttf",
    "truetype/crosextra/Carlito-Bold.ttf",
    "truetype/crosextra/Carlito-Italic.ttf",
    "truetype/crosextra/Carlito-BoldItalic.ttf",
    "truetype/crosextra/Caladea-Regular.ttf",
    "truetype/crosextra/Caladea-Bold.ttf",
    "truetype/crosextra/Caladea-Italic.ttf",
    "truetype/crosextra/Caladea-BoldItalic.ttf",
    "opentype/linux-libertine/LinLibertine_R.otf",
    "opentype/linux-libertine/LinLibertine_RB.otf",
    "opentype/linux-libertine/LinLibertine_RI.otf",
    "opentype/linux-libertine/LinLibertine_RBI.otf",
    "opentype/linux-libertine/LinBiolinum_R.otf",
    "opentype/linux-libertine/LinBiolinum_RB.otf",
    "opentype/linux-libertine/LinBiolinum_RI.otf",
    "opentype/ebgaramond/EBGaramond12-Regular.otf",
    "opentype/ebgaramond/EBGaramond12-Bold.otf",
    "opentype/ebgaramond/EBGaramond12-Italic.otf",
    "fonts-go/Go-Regular.ttf",
    "fonts-go/Go-Bold.ttf",
    "fonts-go/Go-Italic.ttf",
    "fonts-go/Go-Bold-Italic.ttf",
    "fonts-go/Go-Mono.ttf",
    "fonts-go/Go-Mono-Bold.ttf",
    "fonts-go/Go-Mono-Italic.ttf",
    "fonts-go/Go-Mono-Bold-Italic.ttf",
    "truetype/gentium/Gentium-R.ttf",
    "truetype/gentium/Gentium-I.ttf",
    "opentype/cantarell/Cantarell-Regular.otf",
    "opentype/cantarell/Cantarell-Bold.otf",
    "truetype/open-sans/OpenSans-Regular.ttf",
    "truetype/open-sans/OpenSans-Bold.ttf",
    "truetype/open-sans/OpenSans-Italic.ttf",
    "truetype/open-sans/OpenSans-BoldItalic.ttf",
    "truetype/lato/Lato-Regular.ttf",
    "truetype/lato/Lato-Bold.ttf",
    "truetype/lato/Lato-Italic.ttf",
    "truetype/lato/Lato-BoldItalic.ttf",
)
FONTS = OTHER_STYLES + NEW_FAMILIES
# The Debian packages that hold them (scripts/setup.sh test installs them).
FONT_PACKAGES = ("fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35 fonts-freefont-otf fonts-lyx fonts-noto-mono "
                 "fonts-crosextra-carlito fonts-crosextra-caladea fonts-linuxlibertine fonts-ebgaramond fonts-go "
                 "fonts-sil-gentium fonts-cantarell fonts-open-sans fonts-lato")

PAGE_SHAPE = (480, 640)  # rows, cols
# The training images frame their letter: fitted to 56 x 64 (rows x cols) on
# 80 x 80, so a box of scale 1 holds a letter about 56 pixels high.
FRAME = 80
LETTER_FIT = (56, 64)
LETTER_HEIGHTS = (34, 95)  # scales of about 0.6 to 1.7
MAX_ANGLE = 8  # degrees, either way
A_PER_PAGE = (2, 4)
OTHERS_PER_PAGE = (6, 12)
# Half of the other glyphs come from the shapes most like an A.
SIMILAR = "VHRK4XM"
OTHERS = "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghkmnpqrstuvwxyz0123456789"
GAP = 6  # pixels kept free around every glyph's box


@dataclass
class Truth:
    """The A's of a set of pages: per A its page (0-based), its letter box
    (the tight box of pixels at least half covered by ink; top-left row and
    col, 0-based, height and width) and its font file's name."""
    page: np.ndarray
    row: np.ndarray
    col: np.ndarray
    height: np.ndarray
    width: np.ndarray
    font: list = field(default_factory=list)

    def frame(self):
        """The letter boxes grown about their centres as the training images
        frame their letter: (row, col, height, width) as float arrays."""
        height = self.height * (FRAME / LETTER_FIT[0])
        width = self.width * (FRAME / LETTER_FIT[1])
        return (self.row + (self.height - height) / 2, self.col + (self.width - width) / 2, height, width)


@dataclass
class Detections:
    """Boxes found on a set of images, in the form tavrin.detect gives them:
    per detection its image (0-based), rank in its image (1 = best), score,
    box (row, col of the top-left corner, 0-based, height, width) and scale."""
    image: np.ndarray
    rank: np.ndarray
    score: np.ndarray
    row: np.ndarray
    col: np.ndarray
    height: np.ndarray
    width: np.ndarray
    scale: np.ndarray
    name: list = field(default_factory=list)


def font_paths():
    paths = [FONT_ROOT / name for name in FONTS]
    missing = [str(p) for p in paths if not p.is_file()]
    if missing:
        raise FileNotFoundError(f"fonts missing (Debian packages {FONT_PACKAGES}): " + ", ".join(missing))
    return paths


def ink_box(coverage, level=0.5):
    """(row, col, height, width) of the pixels covered at least to level."""
    rows = np.flatnonzero((coverage >= level).any(axis=1))
    cols = np.flatnonzero((coverage >= level).any(axis=0))
    return rows[0], cols[0], rows[-1] - rows[0] + 1, cols[-1] - cols[0] + 1


def glyph(font_path, char, height, angle):
    """The ink coverage (0..1) of char with its ink about height pixels high
    before it is turned by angle degrees, cropped to the covered pixels."""
    def coverage(size):
        font = ImageFont.truetype(str(font_path), size)
        left, top, right, bottom = font.getbbox(char)
        pad = size // 4
        canvas = Image.new("L", (right - left + 2 * pad, bottom - top + 2 * pad), 0)
        ImageDraw.Draw(canvas).text((pad - left, pad - top), char, font=font, fill=255)
        return canvas

    probe = np.asarray(coverage(200), dtype=np.float64) / 255
    size = max(4, round(200 * height / ink_box(probe)[2]))
    turned = coverage(size).rotate(angle, resample=Image.BICUBIC, expand=True, fillcolor=0)
    mask = np.asarray(turned, dtype=np.float64) / 255
    rows = np.flatnonzero(mask.any(axis=1))
    cols = np.flatnonzero(mask.any(axis=0))
    return mask[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]


def overlaps(box, boxes, gap):
    r, c, h, w = box
    return any(r < r2 + h2 + gap and r2 < r + h + gap and c < c2 + w2 + gap and c2 < c + w + gap
               for r2, c2, h2, w2 in boxes)


def frame_inside(box, shape):
    r, c, h, w = box
    fh, fw = h * FRAME / LETTER_FIT[0], w * FRAME / LETTER_FIT[1]
    return r + (h - fh) / 2 >= 0 and c + (w - fw) / 2 >= 0 and \
        r + (h + fh) / 2 <= shape[0] and c + (w + fw) / 2 <= shape[1]


def place(mask, taken, rng, shape, whole_frame):
    """A free top-left corner for mask (its letter box clear of every taken
    box by GAP; with whole_frame, its frame box inside the page), or None."""
    box = ink_box(mask)
    for _ in range(300):
        top = int(rng.integers(0, shape[0] - mask.shape[0] + 1))
        left = int(rng.integers(0, shape[1] - mask.shape[1] + 1))
        letter = (top + box[0], left + box[1], box[2], box[3])
        whole = (top, left, mask.shape[0], mask.shape[1])
        if not overlaps(whole, taken, GAP) and (not whole_frame or frame_inside(letter, shape)):
            return top, left, letter
    return None


def light_blobs(rng, shape):
    """A background of a few soft light-gray blobs on white (255)."""
    layer = Image.new("L", (shape[1], shape[0]), 0)
    draw = ImageDraw.Draw(layer)
    for _ in range(int(rng.integers(2, 6))):
        r, c = rng.integers(0, shape[0]), rng.integers(0, shape[1])
        a, b = rng.integers(20, 120, size=2)
        draw.ellipse((c - b, r - a, c + b, r + a), fill=int(rng.integers(15, 50)))
    layer = layer.filter(ImageFilter.GaussianBlur(float(rng.uniform(6, 16))))
    return 255 - np.asarray(layer, dtype=np.float64)


def clutter(rng, shape, keep_clear):
    """Coverage (0..1) of a few lines and rectangle outlines, none touching
    the boxes in keep_clear (grown by GAP)."""
    clear = np.zeros(shape, dtype=bool)
    for r, c, h, w in keep_clear:
        clear[max(0, r - GAP):r + h + GAP, max(0, c - GAP):c + w + GAP] = True
    total = np.zeros(shape)
    for kind in ["line"] * int(rng.integers(2, 6)) + ["rectangle"] * int(rng.integers(1, 4)):
        for _ in range(50):
            layer = Image.new("L", (shape[1], shape[0]), 0)
            draw = ImageDraw.Draw(layer)
            width = int(rng.integers(1, 4))
            if kind == "line":
                r0, r1 = rng.integers(0, shape[0], size=2)
                c0, c1 = rng.integers(0, shape[1], size=2)
                draw.line((c0, r0, c1, r1), fill=255, width=width)
            else:
                r0, c0 = rng.integers(0, shape[0] - 30), rng.integers(0, shape[1] - 30)
                r1, c1 = r0 + rng.integers(20, 160), c0 + rng.integers(20, 220)
                draw.rectangle((c0, r0, c1, r1), outline=255, width=width)
            cover = np.asarray(layer, dtype=np.float64) / 255
            if not (cover[clear] > 0).any():
                total = np.maximum(total, cover)
                break
    return total


def render_page(seed, index, shape=PAGE_SHAPE, noise=True):
    """Page index of the set made from seed, as uint8 (rows, cols), with its
    A's as (row, col, height, width, font name) tuples. A page depends only
    on seed and index, so a small set is the start of a larger one; without
    noise (specks and a little Gaussian noise, added last) it is otherwise
    the same page."""
    rng = np.random.default_rng([seed, index])
    fonts = font_paths()
    page = light_blobs(rng, shape)
    taken, truths, glyphs = [], [], []
    for char in ["A"] * int(rng.integers(A_PER_PAGE[0], A_PER_PAGE[1] + 1)) + \
            [None] * int(rng.integers(OTHERS_PER_PAGE[0], OTHERS_PER_PAGE[1] + 1)):
        font = fonts[int(rng.integers(len(fonts)))]
        if char is None:
            char = str(rng.choice(list(SIMILAR if rng.random() < 0.5 else OTHERS)))
        mask = glyph(font, char, float(rng.uniform(*LETTER_HEIGHTS)), float(rng.uniform(-MAX_ANGLE, MAX_ANGLE)))
        spot = place(mask, taken, rng, shape, whole_frame=char == "A")
        if spot is None:
            continue
        top, left, letter = spot
        taken.append((top, left, mask.shape[0], mask.shape[1]))
        glyphs.append((top, left, mask))
        if char == "A":
            truths.append(letter + (font.name,))
    ink = np.zeros(shape)
    level = np.full(shape, 0.0)
    for top, left, mask in glyphs:
        window = (slice(top, top + mask.shape[0]), slice(left, left + mask.shape[1]))
        ink[window] = np.maximum(ink[window], mask)
        level[window] = np.where(mask > 0, rng.uniform(0, 90), level[window])
    lines = clutter(rng, shape, [t[:4] for t in truths])
    level = np.where(lines > ink, rng.uniform(0, 110), level)
    ink = np.maximum(ink, lines)
    page = page * (1 - ink) + level * ink
    if not noise:
        return np.clip(np.rint(page), 0, 255).astype(np.uint8), truths
    specks = rng.random(shape) < 0.003
    page[specks] = rng.uniform(0, 160, size=int(specks.sum()))
    page += rng.normal(0, 3, size=shape)
    return np.clip(np.rint(page), 0, 255).astype(np.uint8), truths


def render_pages(count, seed=1, shape=PAGE_SHAPE, noise=True):
    """count pages (uint8 array (count, rows, cols)) and their Truth."""
    pages, rows = [], []
    for index in range(count):
        page, truths = render_page(seed, index, shape, noise)
        pages.append(page)
        rows += [(index,) + t for t in truths]
    columns = list(zip(*rows)) if rows else [()] * 6
    truth = Truth(*(np.array(c, dtype=np.int64) for c in columns[:5]), font=list(columns[5]))
    return np.stack(pages), truth


def write_pages(folder, pages, truth):
    """pageNNN.png for every page and truth.csv."""
    os.makedirs(folder, exist_ok=True)
    for index, page in enumerate(pages):
        Image.fromarray(page).save(os.path.join(folder, f"page{index:03d}.png"))
    with open(os.path.join(folder, "truth.csv"), "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["page", "row", "col", "height", "width", "font"])
        for k in range(len(truth.page)):
            writer.writerow([truth.page[k], truth.row[k], truth.col[k], truth.height[k], truth.width[k],
                             truth.font[k]])


def write_detections(path, detections):
    """A CSV of detections (anything with tavrin.detect's arrays)."""
    names = ["image", "rank", "score", "row", "col", "height", "width", "scale"]
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(names)
        for row in zip(*(np.asarray(getattr(detections, n)) for n in names)):
            writer.writerow([f"{v:.6g}" for v in row])


# --- Evaluation ---

def matches(detections, truth, centre=0.3, height_factor=1.5):
    """Whether each detection found an A, taken greedily in the order of
    decreasing score (ties in their given order): a detection finds the
    nearest A on its image not found before whose letter centre lies within
    centre x the letter's height of the box centre and whose frame box height
    is within height_factor of the box height. Returns (order, found): the
    order of the detections by score and, in that order, a bool per one."""
    order, found, _ = _matched(detections, truth, centre, height_factor)
    return order, found


def _matched(detections, truth, centre=0.3, height_factor=1.5):
    """matches, and for each detection in that order the A it found (-1 for none)."""
    score = np.asarray(detections.score, dtype=np.float64)
    order = np.argsort(-score, kind="stable")
    image = np.asarray(detections.image)
    row, col = np.asarray(detections.row, dtype=np.float64), np.asarray(detections.col, dtype=np.float64)
    height = np.asarray(detections.height, dtype=np.float64)
    width = np.asarray(detections.width, dtype=np.float64)
    truth_row = truth.row + truth.height / 2
    truth_col = truth.col + truth.width / 2
    frame_height = truth.frame()[2]
    taken = np.zeros(len(truth.page), dtype=bool)
    found = np.zeros(len(order), dtype=bool)
    which = np.full(len(order), -1)
    for k, d in enumerate(order):
        distance = np.hypot(row[d] + height[d] / 2 - truth_row, col[d] + width[d] / 2 - truth_col)
        ratio = height[d] / frame_height
        fits = (truth.page == image[d]) & ~taken & (distance <= centre * truth.height) & \
            (ratio <= height_factor) & (ratio >= 1 / height_factor)
        if fits.any():
            which[k] = np.flatnonzero(fits)[np.argmin(distance[fits])]
            taken[which[k]] = True
            found[k] = True
    return order, found, which


def slanted(truth):
    """Per A, whether its font is an italic or oblique one: its strokes lean
    by 10 to 20 degrees, more than the demo template's turns allow."""
    def leans(name):
        stem = os.path.splitext(os.path.basename(name))[0]
        return any(w in stem for w in ("Italic", "Oblique", "Ita")) or stem.endswith(("_RI", "_RBI", "-I"))
    return np.array([leans(f) for f in truth.font], dtype=bool)


def new_family(truth):
    """Per A, whether its font is one of NEW_FAMILIES."""
    names = {os.path.basename(f) for f in NEW_FAMILIES}
    return np.array([os.path.basename(f) in names for f in truth.font], dtype=bool)


def average_precision(detections, truth, difficult=None, **criteria):
    """The area under the precision-recall curve of the detections of all
    images ranked by score, precision taken as its best at any higher recall
    (all points, as VOC since 2010). criteria as for matches. difficult, a
    bool per A, leaves those A's out as VOC leaves out its difficult
    objects: a detection that finds one counts neither as a hit nor as a
    false alarm."""
    difficult = np.zeros(len(truth.page), dtype=bool) if difficult is None else np.asarray(difficult, dtype=bool)
    if (~difficult).sum() == 0:
        raise ValueError("average precision needs at least one true A")
    order, found, which = _matched(detections, truth, **criteria)
    counted = ~(found & difficult[np.maximum(which, 0)])
    found = found[counted]
    hits = np.cumsum(found)
    precision = hits / np.arange(1, len(found) + 1)
    best_after = np.maximum.accumulate(precision[::-1])[::-1]
    return float(best_after[found].sum() / (~difficult).sum())


# --- Baseline: normalised cross-correlation of the mean training image ---

def mean_training_image(folder=DATA):
    """The mean of the training images (gray 0..1, each 80 x 80)."""
    files = sorted(Path(folder).glob("*.png"))
    return np.mean([np.asarray(Image.open(f).convert("L"), dtype=np.float64) / 255 for f in files], axis=0)


def scale_list(scales):
    """(min, max, step) to the scales min, min * step, ... up to max."""
    low, high, step = scales
    count = int(np.floor(np.log(high / low) / np.log(step) + 1e-9)) + 1
    return low * step ** np.arange(count)


def ncc(image, template):
    """The normalised cross-correlation of template with every window of
    image it fits in wholly (0 on flat windows)."""
    t = template - template.mean()
    n = t.size
    numerator = scipy.signal.fftconvolve(image, t[::-1, ::-1], mode="valid")

    def window_sums(a):
        s = np.pad(a, ((1, 0), (1, 0))).cumsum(0).cumsum(1)
        h, w = template.shape
        return s[h:, w:] - s[:-h, w:] - s[h:, :-w] + s[:-h, :-w]

    spread = window_sums(image * image) - window_sums(image) ** 2 / n
    norm = np.sqrt(np.maximum(spread, 0) * (t * t).sum())
    flat = norm <= 1e-6 * np.sqrt(n) * np.linalg.norm(t)
    return np.where(flat, 0.0, numerator / np.where(flat, 1.0, norm))


def iou(box, boxes):
    r, c, h, w = box
    rr, cc, hh, ww = boxes
    dr = np.clip(np.minimum(r + h, rr + hh) - np.maximum(r, rr), 0, None)
    dc = np.clip(np.minimum(c + w, cc + ww) - np.maximum(c, cc), 0, None)
    inter = dr * dc
    return inter / (h * w + hh * ww - inter)


def sheared(image, slant):
    """image sheared back by slant as tavrin.detect shears it (row r moved
    slant columns left for each row its centre lies above the middle,
    widened to keep every row, the mean where a row has no pixel), and the
    columns added on either side."""
    rows, cols = image.shape
    pad = abs(slant) * rows / 2
    out = np.full((rows, cols + int(np.ceil(abs(slant) * rows))), image.mean())
    for r in range(rows):
        u = np.arange(out.shape[1]) - pad + slant * (rows / 2 - r - 0.5)
        inside = (u >= 0) & (u <= cols - 1)
        out[r, inside] = np.interp(u[inside], np.arange(cols), image[r])
    return out, pad


def baseline_detect(template, images, scales=(0.5, 2.0, 2 ** 0.25), max_detections=10, overlap=0.5,
                    peaks_per_scale=100, slants=(0.0,)):
    """Finds template (a gray 2-D array) on each image (2-D arrays, gray any
    range) at each scale and slant: the image is sheared back by the slant,
    resized by 1 / scale and correlated with template; local maxima of every
    scale and slant are pooled (boxes of the same size at the place in the
    image of the window's middle) and a box is dropped when it overlaps a
    better one by more than overlap (intersection over union). At most
    max_detections per image, best first."""
    out = {k: [] for k in ("image", "rank", "score", "row", "col", "height", "width", "scale")}
    th, tw = template.shape
    for index, image in enumerate(images):
        image = np.asarray(image, dtype=np.float64)
        found = []  # (score, row, col, height, width, scale) in the image's pixels
        for slant in slants:
            leaning, pad = sheared(image, slant)
            for scale in scale_list(scales):
                rows, cols = round(leaning.shape[0] / scale), round(leaning.shape[1] / scale)
                if rows < th or cols < tw:
                    continue
                small = np.asarray(Image.fromarray(leaning.astype(np.float32)).resize((cols, rows), Image.BILINEAR),
                                   dtype=np.float64)
                score = ncc(small, template)
                peak = (score == scipy.ndimage.maximum_filter(score, size=5)) & (score > 0)
                r, c = np.nonzero(peak)
                best = np.argsort(-score[r, c], kind="stable")[:peaks_per_scale]
                fr, fc = leaning.shape[0] / rows, leaning.shape[1] / cols
                h, w = th * fr, tw * fc
                middle = r[best] * fr + h / 2
                col = c[best] * fc - pad + slant * (image.shape[0] / 2 - middle)
                found += [(score[r[k], c[k]], r[k] * fr, col[j], h, w, scale) for j, k in enumerate(best)]
        found.sort(key=lambda f: -f[0])
        kept = []
        for f in found:
            if len(kept) == max_detections:
                break
            if not kept or iou(f[1:5], np.array([k[1:5] for k in kept]).T).max() <= overlap:
                kept.append(f)
        for rank, (score, row, col, height, width, scale) in enumerate(kept, start=1):
            for key, value in zip(out, (index, rank, score, row, col, height, width, scale)):
                out[key].append(value)
    return Detections(*(np.array(out[k], dtype=np.int64 if k in ("image", "rank") else np.float64) for k in out),
                      name=[f"page{i:03d}" for i in out["image"]])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    pages, truth = render_pages(args.pages, args.seed)
    write_pages(args.out, pages, truth)
    print(f"wrote {len(pages)} pages with {len(truth.page)} A's to {args.out}")


if __name__ == "__main__":
    main()
