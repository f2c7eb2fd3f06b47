"""Renders a set of letter images for benchmarks and cross-front tests: one
letter in every font file found under /usr/share/fonts (in the order of their
paths), black on white, scaled to about 70 % of the side and centred, each
image turned and moved a little by a seeded generator, so that any count of
distinct images can be made from the fonts there are.

    python3 bench/letters.py OUT_DIR [--letter A] [--size 300] [--count 60] [--seed 1]
"""
import argparse
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont


def font_files(root="/usr/share/fonts"):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if n.lower().endswith((".ttf", ".otf"))]
    return sorted(found)


def render(font_file, letter, size, rng):
    """The letter at about 70 % of the side, turned by up to 8 degrees and
    moved by up to 4 % of the side."""
    canvas = Image.new("L", (2 * size, 2 * size), 255)
    font = ImageFont.truetype(font_file, int(size * 0.9))
    draw = ImageDraw.Draw(canvas)
    box = draw.textbbox((0, 0), letter, font=font)
    if box[2] <= box[0] or box[3] <= box[1]:
        return None
    glyph = Image.new("L", (box[2] - box[0], box[3] - box[1]), 255)
    ImageDraw.Draw(glyph).text((-box[0], -box[1]), letter, font=font, fill=0)
    scale = 0.7 * size / max(glyph.size)
    glyph = glyph.resize((max(1, round(glyph.size[0] * scale)), max(1, round(glyph.size[1] * scale))),
                         Image.LANCZOS)
    glyph = glyph.rotate(rng.uniform(-8, 8), resample=Image.BICUBIC, expand=True, fillcolor=255)
    shift = [round(rng.uniform(-0.04, 0.04) * size) for _ in range(2)]
    image = Image.new("L", (size, size), 255)
    image.paste(glyph, ((size - glyph.size[0]) // 2 + shift[0], (size - glyph.size[1]) // 2 + shift[1]))
    return image


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--letter", default="A")
    parser.add_argument("--size", type=int, default=300)
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fonts", default="/usr/share/fonts", help="folder searched for .ttf and .otf files")
    args = parser.parse_args(argv)
    rng = random.Random(args.seed)
    fonts = font_files(args.fonts)
    if not fonts:
        sys.exit(f"no fonts under {args.fonts}")
    os.makedirs(args.out, exist_ok=True)
    made = 0
    for k in range(10 * args.count):
        if made == args.count:
            break
        font = fonts[k % len(fonts)]
        try:
            image = render(font, args.letter, args.size, rng)
        except OSError:
            continue
        if image is None:
            continue
        name = os.path.splitext(os.path.basename(font))[0]
        image.save(os.path.join(args.out, f"{made:03d}-{name}.png"))
        made += 1
    print(f"wrote {made} images of {args.letter} to {args.out}")


if __name__ == "__main__":
    main()
