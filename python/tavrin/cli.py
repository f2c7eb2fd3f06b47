"""The command-line tool: tavrin learn IMAGES_DIR --out DIR, tavrin score
TEMPLATE.json IMAGES_DIR. Exit status 2 for bad usage, 1 for a failure, each
with one line on stderr and no traceback."""
import argparse
import os
import sys
import warnings

from tavrin._learn import CandidatesExhausted
from tavrin.options import DEFAULTS, OptionError, template_options
from tavrin.pictures import ORDERS

# The learn options that the command line passes on, with their types; the
# defaults are those of learn_template.
_NUMERIC = {
    "num_element": int, "num_orient": int, "half_size": int, "location_shift_limit": int,
    "subsample_step": int, "orient_shift_limit": int, "saturation": float, "likelihood_mode": int,
    "threshold": float, "num_bucket": int, "deformed_draw_count": int, "inhibition_cutoff": float,
}


def _image_size(text):
    rows, sep, cols = text.lower().partition("x")
    try:
        if sep:
            return int(rows), int(cols)
    except ValueError:
        pass
    raise argparse.ArgumentTypeError(f"{text!r} is not ROWSxCOLS, e.g. 100x100")


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of at least 1")
    return value


def _parser():
    parser = argparse.ArgumentParser(prog="tavrin", description="Learns the template shared by a set of images, "
                                     "and scores images with it.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    learn = commands.add_parser("learn", help="learn a template from a folder of images",
                                description="Learns the template shared by the images of a folder and writes "
                                "template.json, elements.csv, scores.csv and the pictures template.png, "
                                "images.png, steps.png and scores.png into DIR. Options left out take the "
                                "defaults of learn_template; half size, shift limit and step scale with the "
                                "image size.")
    learn.add_argument("images", metavar="IMAGES_DIR", help="folder of image files (png, jpg, bmp, tif, gif, pnm)")
    learn.add_argument("--out", required=True, metavar="DIR", help="folder for the results (made if missing)")
    learn.add_argument("--image-size", type=_image_size, metavar="ROWSxCOLS",
                       help="size every image is resized to (default 80x80)")
    for name, kind in _NUMERIC.items():
        learn.add_argument("--" + name.replace("_", "-"), type=kind, metavar="N" if kind is int else "X",
                           help=f"default {DEFAULTS[name]}" if DEFAULTS[name] is not None else "default: scaled")
    _picture_arguments(learn)
    learn.add_argument("--quiet", action="store_true", help="print nothing but errors")

    score = commands.add_parser("score", help="score images with a template; prints CSV",
                                description="Scores every image of a folder with a template file and prints "
                                "a CSV table (image, name, score) on stdout.")
    score.add_argument("template", metavar="TEMPLATE.json", help="a template written by tavrin learn or "
                       "by writeTemplate in MATLAB/Octave")
    score.add_argument("images", metavar="IMAGES_DIR", help="folder of image files")
    score.add_argument("--picture", metavar="FILE.png", help="also draw the images with their deformed templates")
    _picture_arguments(score)
    return parser


def _picture_arguments(parser):
    parser.add_argument("--scale", type=_positive, metavar="N", help="enlargement of the pictures (default: about "
                        "320 pixels a tile)")
    parser.add_argument("--max-tiles", type=_positive, default=64, metavar="N", help="at most N tiles a picture "
                        "(default 64)")
    parser.add_argument("--order", choices=ORDERS, default="input", help="order of the image tiles: as read, "
                        "or by score (ascend puts the outliers first)")


def _learn(args, parser):
    import tavrin

    options = {name: getattr(args, name) for name in _NUMERIC if getattr(args, name) is not None}
    if args.image_size is not None:
        options["image_size"] = args.image_size
    options["verbose"] = not args.quiet
    if not os.path.isdir(args.images):
        raise ValueError(f"no such folder: {args.images}")
    try:
        template_options(**options)
    except OptionError as err:
        parser.error(str(err).replace("option ", "--", 1).replace("_", "-"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", CandidatesExhausted)
        result = tavrin.learn_template(args.images, **options)
    for w in caught:
        print(f"tavrin: warning: {w.message}", file=sys.stderr)
    os.makedirs(args.out, exist_ok=True)
    files = tavrin.write_pictures(result, args.out, scale=args.scale, max_tiles=args.max_tiles, order=args.order)
    written = [os.path.join(args.out, name) for name in ("template.json", "elements.csv", "scores.csv")]
    tavrin.save(result, written[0])
    tavrin.write_elements_csv(result, written[1])
    tavrin.write_scores_csv(result.names, result.image_score, written[2])
    if not args.quiet:
        print(f"{result.num_selected} elements from {len(result.names)} images; wrote "
              f"{', '.join(written + list(files.values()))}")


def _score(args):
    import tavrin

    if not os.path.isdir(args.images):
        raise ValueError(f"no such folder: {args.images}")
    template = tavrin.load(args.template)
    scores = tavrin.score_images(template, args.images)
    tavrin.write_scores_csv(scores.names, scores.score, sys.stdout)
    if args.picture:
        tavrin.draw_scored_images(template, scores, args.picture, scale=args.scale, max_tiles=args.max_tiles,
                                  order=args.order)


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    try:
        if args.command == "learn":
            _learn(args, parser)
        else:
            _score(args)
    except KeyboardInterrupt:
        print("tavrin: interrupted", file=sys.stderr)
        return 130
    except (OSError, ValueError, MemoryError) as err:
        message = f"{err.strerror}: {err.filename}" if isinstance(err, OSError) and err.filename else str(err)
        print(f"tavrin: error: {message}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
