"""How well the capital A is found on rendered pages (bench/detection_pages.py):
the average precision and the time per page of the baseline (normalised
cross-correlation of the mean training image) and of tavrin.detect with the
template learned from matlab/data, both over the same scales and slants
(upright and leaning as italic type), and each at slant 0 alone
(NAME-upright).

    python3 bench/detection_quality.py [--pages 40] [--seed 1] [--threads N] [--out DIR [--picture]]

With --out, DIR gets the pages, truth.csv and NAME.csv of each detector's
detections; with --picture also page000-boxes.png, the first page with its
letter boxes (green), frame boxes (blue) and the detections of each detector
(red: tavrin, orange: baseline, purple and yellow: their upright runs) with
their ranks.
"""
import argparse
import os
import time

import numpy as np
from PIL import Image, ImageDraw

import detection_pages as dp

SCALES = (0.5, 2.0, 2 ** 0.25)
# Upright, and leaning as italic type does.
SLANTS = (0.0, 0.2)
MAX_DETECTIONS = 10
COLOURS = {"tavrin": (220, 0, 0), "tavrin-upright": (160, 0, 160), "baseline": (255, 140, 0),
           "baseline-upright": (200, 200, 0)}


def detectors(threads=None):
    """name -> function(pages) giving Detections, over SLANTS and at slant 0
    alone (NAME-upright); tavrin's only where the installed package has
    detect (its template learned here, untimed)."""
    mean = dp.mean_training_image()
    found = {name: lambda pages, slants=slants: dp.baseline_detect(mean, pages, SCALES, MAX_DETECTIONS, slants=slants)
             for name, slants in (("baseline", SLANTS), ("baseline-upright", (0.0,)))}
    import tavrin
    if hasattr(tavrin, "detect"):
        template = tavrin.learn_template(str(dp.DATA), verbose=False)
        for name, slants in (("tavrin", SLANTS), ("tavrin-upright", (0.0,))):
            found[name] = lambda pages, slants=slants: tavrin.detect(
                template, list(pages), scales=SCALES, slants=slants, max_detections=MAX_DETECTIONS, threads=threads)
    return found


def measure(detect, pages, truth):
    """(detections, average precision, seconds per page) of one detector."""
    start = time.perf_counter()
    detections = detect(pages)
    seconds = (time.perf_counter() - start) / len(pages)
    return detections, dp.average_precision(detections, truth), seconds


def draw(page, index, truth, results):
    picture = Image.fromarray(page).convert("RGB")
    draw = ImageDraw.Draw(picture)
    frame = truth.frame()
    for k in np.flatnonzero(truth.page == index):
        draw.rectangle((truth.col[k], truth.row[k], truth.col[k] + truth.width[k] - 1,
                        truth.row[k] + truth.height[k] - 1), outline=(0, 170, 0))
        draw.rectangle((frame[1][k], frame[0][k], frame[1][k] + frame[3][k] - 1, frame[0][k] + frame[2][k] - 1),
                       outline=(0, 0, 255))
    for name, found in results.items():
        for k in np.flatnonzero(np.asarray(found.image) == index):
            box = (found.col[k], found.row[k], found.col[k] + found.width[k] - 1, found.row[k] + found.height[k] - 1)
            draw.rectangle(box, outline=COLOURS[name])
            draw.text((box[0] + 2, box[1] + 1), str(found.rank[k]), fill=COLOURS[name])
    return picture


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=None, help="tavrin.detect's threads")
    parser.add_argument("--out", help="folder for the pages, the truth and the detections")
    parser.add_argument("--picture", action="store_true", help="with --out, the first page with its boxes")
    args = parser.parse_args(argv)
    pages, truth = dp.render_pages(args.pages, args.seed)
    print(f"{len(pages)} pages of {pages.shape[1]} x {pages.shape[2]}, {len(truth.page)} A's, seed {args.seed}")
    found = detectors(args.threads)
    if "tavrin" not in found:
        print("tavrin.detect does not exist in the installed package: only the baseline is measured")
    results = {}
    slanted, new = dp.slanted(truth), dp.new_family(truth)
    print(f"{slanted.sum()} of the A's are in italic or oblique fonts, {new.sum()} in families the training set "
          f"has no font of")
    for name, detect in found.items():
        results[name], ap, seconds = measure(detect, pages, truth)
        upright = dp.average_precision(results[name], truth, difficult=slanted)
        unrelated = dp.average_precision(results[name], truth, difficult=~new)
        print(f"{name:16s} AP {ap:.4f} (upright fonts {upright:.4f}, new families {unrelated:.4f})  "
              f"{1000 * seconds:.1f} ms per page  {len(results[name].score)} detections")
    if args.out:
        dp.write_pages(args.out, pages, truth)
        for name, detections in results.items():
            dp.write_detections(os.path.join(args.out, f"{name}.csv"), detections)
        if args.picture:
            draw(pages[0], 0, truth, results).save(os.path.join(args.out, "page000-boxes.png"))
        print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
