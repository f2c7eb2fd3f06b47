"""The command-line tool: tavrin learn IMAGES_DIR --out DIR, tavrin score
TEMPLATE.json IMAGES... (or --template A.json --template B.json IMAGES...),
tavrin detect TEMPLATE.json IMAGES...
Exit status 2 for bad usage (an option out of range
included, with the usage of its subcommand), 1 for a failure, each with one
line on stderr and no traceback."""
import argparse
import os
import re
import sys
import warnings

from tavrin._learn import CandidatesExhausted
from tavrin.cluster import CONNECT_TIMEOUT
from tavrin.options import TABLE, OptionError
from tavrin.detect import DEFAULTS as DETECT_DEFAULTS
from tavrin.pictures import ORDERS, TilesLeftOut

# The options that the command line passes on to learn_template: every one
# of the core's table but verbose, which --quiet turns off.
_OPTIONS = [o for o in TABLE if o.snake != "verbose"]


def _flag(snake):
    return "--" + snake.replace("_", "-")


def _number(text):
    """An int or float; other text is passed on as it is, so that the core
    refuses it by the option's name as it refuses a number out of range."""
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def _image_size(text):
    rows, sep, cols = text.lower().partition("x")
    if not sep:
        raise argparse.ArgumentTypeError(f"{text!r} is not ROWSxCOLS, e.g. 100x100")
    return _number(rows), _number(cols)


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of at least 1")
    return value


def _parser():
    """The top-level parser and those of its subcommands, by name."""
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
    learn.add_argument("--out", required=True, metavar="DIR",
                       help="folder for the results (made if missing; not IMAGES_DIR)")
    for o in _OPTIONS:
        help_text = f"{o.help} (default {o.default})".replace("%", "%%")
        if o.kind == "image_size":
            learn.add_argument(_flag(o.snake), dest=o.snake, type=_image_size, metavar="ROWSxCOLS", help=help_text)
        else:
            learn.add_argument(_flag(o.snake), dest=o.snake, type=_number, metavar="X" if o.kind == "real" else "N",
                               help=help_text)
    _picture_arguments(learn)
    learn.add_argument("--no-pictures", action="store_true", help="write the template and the tables only")
    learn.add_argument("--quiet", action="store_true", help="print nothing but errors")

    score = commands.add_parser("score", help="score images with templates; prints CSV",
                                description="Scores images (folders of image files, and image files) with a "
                                "template file and prints a CSV table (image, name, score) on stdout; with "
                                "--template, with each template named so, one column each, named by the file "
                                "without its folder and extension. The images are read once.")
    score.add_argument("paths", nargs="+", metavar="TEMPLATE.json IMAGES",
                       help="a template written by tavrin learn or by writeTemplate in MATLAB/Octave (unless "
                       "--template is given), then folders of image files and image files")
    score.add_argument("--template", action="append", metavar="T.json", dest="templates",
                       help="a template to score with; may be given several times")
    score.add_argument("--scheduler", metavar="ADDRESS", help="score on the workers of the Dask scheduler at "
                       "ADDRESS (e.g. tcp://127.0.0.1:8786), which read the image files by their absolute names; "
                       f"fails when it does not answer, or has no worker, within {CONNECT_TIMEOUT} s")
    score.add_argument("--picture", metavar="FILE.png", help="also draw the images with their deformed templates "
                       "(one template only)")
    _picture_arguments(score)

    d = DETECT_DEFAULTS
    detect = commands.add_parser("detect", help="find a template in larger images; prints CSV",
                                 description="Finds a template in images larger than its own, over positions "
                                 "and scales, and prints a CSV table (image, name, rank, score, row, col, height, "
                                 "width, scale; row and col of the box's top left corner, counted from 1) on "
                                 "stdout. See help(tavrin.detect) for how the search works.")
    detect.add_argument("template", metavar="TEMPLATE.json", help="a template written by tavrin learn or by "
                        "writeTemplate in MATLAB/Octave")
    detect.add_argument("images", nargs="+", metavar="IMAGES", help="a folder of image files, or image files "
                        "(several: each folder stands for its files, named by their paths)")
    detect.add_argument("--scales", type=_scales, metavar="MIN:MAX:STEP",
                        help="the scales searched: MIN, MIN*STEP, ... up to MAX, each the box's size over the "
                        f"template's (default {d['min_scale']:g}:{d['max_scale']:g}:{d['scale_step']:.6g})")
    detect.add_argument("--threshold", type=_number, metavar="X", help="report only detections scoring at least "
                        "X (default: half the median of the template's training scores)")
    detect.add_argument("--max-detections", type=_number, default=d["max_detections"], metavar="N",
                        help=f"at most N detections an image (default {d['max_detections']})")
    detect.add_argument("--overlap", type=_number, default=d["overlap"], metavar="X", help="of two boxes whose "
                        f"intersection covers more than X of the smaller, only the better is kept (default "
                        f"{d['overlap']:g})")
    detect.add_argument("--slants", type=_slants, default=tuple(d["slants"]), metavar="S,S,...",
                        help="the leans searched, in columns per row upwards (italic type leans about 0.2; each "
                        "slant costs a pyramid; default " + ",".join(f"{s:g}" for s in d["slants"]) + ")")
    detect.add_argument("--picture", metavar="DIR", help="also draw each image with its detections into DIR")
    detect.add_argument("--scale", type=_positive, default=1, metavar="N", help="enlargement of the pictures "
                        "(default 1)")
    detect.add_argument("--scheduler", metavar="ADDRESS", help="search on the workers of the Dask scheduler at "
                        f"ADDRESS (e.g. tcp://127.0.0.1:8786); fails if none answers within {CONNECT_TIMEOUT} s")
    return parser, {"learn": learn, "score": score, "detect": detect}


def _scales(text):
    parts = text.split(":")
    if len(parts) != 3:
        raise argparse.ArgumentTypeError(f"{text!r} is not MIN:MAX:STEP, e.g. 0.5:2:1.25")
    return tuple(_number(p) for p in parts)


def _slants(text):
    return tuple(_number(p) for p in text.split(","))


def _picture_arguments(parser):
    parser.add_argument("--scale", type=_positive, metavar="N", help="enlargement of the pictures (default: about "
                        "320 pixels a tile)")
    parser.add_argument("--max-tiles", type=_positive, default=64, metavar="N", help="at most N tiles a picture "
                        "(default 64)")
    parser.add_argument("--order", choices=ORDERS, default="input", help="order of the image tiles: as read, "
                        "or by score (ascend puts the outliers first)")


# The options of tavrin detect, as the core's messages name them.
_DETECT_OPTIONS = ("scales", "threshold", "max_detections", "overlap", "slants")


def _with_flags(message, names=tuple(o.snake for o in _OPTIONS)):
    """The core's message with each of the options `names` named by its flag."""
    return re.sub(rf"\b({'|'.join(names)})\b", lambda m: _flag(m.group(1)), message)


def _require_folder(path):
    if not os.path.isdir(path):
        raise ValueError(f"no such folder: {path}")


def _check_out(out, images, parser):
    """--out before any work: not the images' folder (the pictures written
    there would be learned from the next time), and a folder that can be
    made or written into."""
    if os.path.isdir(out) and os.path.samefile(out, images):
        parser.error(f"--out {out} is the images folder; the pictures written there would be read as images "
                     "the next time: name another folder")
    existing = os.path.abspath(out)
    while not os.path.exists(existing):
        existing = os.path.dirname(existing)
    if not os.path.isdir(existing):
        parser.error(f"--out {out}: {existing} is not a folder")
    if not os.access(existing, os.W_OK | os.X_OK):
        raise PermissionError(13, "Permission denied", existing)


def _say_warnings(caught):
    for w in caught:
        print(f"tavrin: warning: {_message(w.message)}", file=sys.stderr)


def _learn(args, parser):
    import tavrin

    _require_folder(args.images)
    _check_out(args.out, args.images, parser)
    options = {o.snake: getattr(args, o.snake) for o in _OPTIONS if getattr(args, o.snake) is not None}
    options["verbose"] = not args.quiet
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", CandidatesExhausted)
            result = tavrin.learn_template(args.images, **options)
    except OptionError as err:
        parser.error(_with_flags(str(err)))
    _say_warnings(caught)
    # The results first: they stay when a picture cannot be written.
    os.makedirs(args.out, exist_ok=True)
    written = [os.path.join(args.out, name) for name in ("template.json", "elements.csv", "scores.csv")]
    tavrin.save(result, written[0])
    tavrin.write_elements_csv(result, written[1])
    tavrin.write_scores_csv(result.names, result.image_score, written[2])
    if not args.no_pictures:
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always", TilesLeftOut)
                files = tavrin.write_pictures(result, args.out, scale=args.scale, max_tiles=args.max_tiles,
                                              order=args.order)
        except Exception as err:
            raise RuntimeError(f"the pictures could not be written ({_message(err)}); "
                               f"wrote {', '.join(written)}") from None
        _say_warnings(caught)
        written += list(files.values())
    if not args.quiet:
        print(f"{result.num_selected} elements from {len(result.names)} images; wrote {', '.join(written)}")


def _score_arguments(args, parser):
    """(templates, their column names, images) of the command line."""
    if args.templates:
        templates, images = args.templates, args.paths
        stems = [os.path.splitext(os.path.basename(t))[0] for t in templates]
        # Two templates of one name in different folders: their paths tell them apart.
        columns = [t if stems.count(stem) > 1 else stem for t, stem in zip(templates, stems)]
    else:
        templates, images, columns = args.paths[:1], args.paths[1:], ["score"]
    if not images:
        parser.error("name the images to score: folders of image files or image files")
    if args.picture and len(templates) > 1:
        parser.error("--picture draws the images with one template; name one")
    for path in images:
        if not os.path.exists(path):
            raise ValueError(f"no such file or folder: {path}")
    return templates, columns, images


def _each_path(paths, read):
    """(images, names) of read(path) for every path, one after another."""
    images, names = [], []
    for path in paths:
        more_images, more_names = read(path)
        images += more_images
        names += more_names
    return images, names


def _score(args, parser):
    import tavrin
    from tavrin import _core, cluster
    from tavrin.template import score_with_templates

    templates, columns, images = _score_arguments(args, parser)
    loaded = [tavrin.load(t) for t in templates]
    if args.scheduler:
        # The files of each folder, each named as a local run names it, read
        # and scored on the workers.
        files, names = _each_path(images, cluster.single_images)
        with cluster.connect(args.scheduler) as client:
            scores = score_with_templates(loaded, files, verbose=False, client=client)
    else:
        # Each folder or file read once, at its own size: the core scores
        # these arrays to the bytes it gives the files, filtering them once
        # for each set of front-end options among the templates.
        gray, names = _each_path(images, _core.decode_images)
        scores = score_with_templates(loaded, gray, verbose=False)
    for s in scores:
        s.names = names
    if args.templates:
        sys.stdout.write(_core.scores_table(names, columns, [s.score for s in scores])
                         .decode("utf-8", "surrogateescape"))
    else:
        tavrin.write_scores_csv(names, scores[0].score, sys.stdout)
    if args.picture:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", TilesLeftOut)
            tavrin.draw_scored_images(loaded[0], scores[0], args.picture, scale=args.scale,
                                      max_tiles=args.max_tiles, order=args.order)
        _say_warnings(caught)


def _detect(args, parser):
    import tavrin
    from tavrin import _core

    template = tavrin.load(args.template)
    for path in args.images:
        if not os.path.exists(path):
            raise ValueError(f"no such file or folder: {path}")
    # One folder or file as the core names it; several as a list of files.
    images = args.images[0] if len(args.images) == 1 else [
        f for path in args.images for f in (_core.list_image_files(path) if os.path.isdir(path) else [path])]
    search = dict(scales=args.scales, threshold=args.threshold, max_detections=args.max_detections,
                  overlap=args.overlap, slants=args.slants)
    try:
        if args.scheduler:
            from tavrin import cluster
            with cluster.connect(args.scheduler) as client:
                found = tavrin.detect(template, images, client=client, **search)
        else:
            found = tavrin.detect(template, images, **search)
    except OptionError as err:
        parser.error(_with_flags(str(err), _DETECT_OPTIONS))
    tavrin.write_detections_csv(found, sys.stdout)
    if args.picture:
        tavrin.draw_detections(template, images, found, args.picture, scale=args.scale)


def _message(err):
    """err on one line: control characters (a file name may hold a newline)
    written as escapes."""
    if isinstance(err, OSError) and err.filename:
        text = f"{err.strerror}: {err.filename}"
    else:
        text = str(err) or type(err).__name__
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)


def main(argv=None):
    parser, commands = _parser()
    args, unknown = parser.parse_known_args(argv)
    if unknown:
        commands[args.command].error(f"unrecognized arguments: {' '.join(unknown)}")
    try:
        if args.command == "learn":
            _learn(args, commands["learn"])
        elif args.command == "detect":
            _detect(args, commands["detect"])
        else:
            _score(args, commands["score"])
    except KeyboardInterrupt:
        print("tavrin: interrupted", file=sys.stderr)
        return 130
    except Exception as err:
        print(f"tavrin: error: {_message(err)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
