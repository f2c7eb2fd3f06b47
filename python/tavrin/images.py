"""Images as learn_template takes them, read by the core (src/images): files
decoded (PNG, JPEG, GIF, TIFF, BMP, PNM, found by their first bytes), arrays
of any integer, bool or float type read in place, made gray in 0..1 and
resized to image_size."""
from tavrin import _core
from tavrin.progress import progress_bars


class ImageError(ValueError):
    """Images that cannot be read or used; the message names the file or
    image ("image k", k from 1, for an array)."""


def read_images(images, image_size=None, verbose=False):
    """(gray, names): gray is (num_image, rows, cols), indexed [x, y], of
    image_size (default: the images' own size when they all share one of at
    most 400 pixels a side, else 80 x 80).

    images is a folder, one file name, a list of file names and arrays
    (2-D, or (rows, cols, 3) for RGB), or an array of 2-D images
    (num_image, rows, cols). Names are the file names as given (joined to
    the folder), or 'image k' for an array. With verbose, a progress bar
    counts the images on a terminal."""
    with progress_bars(verbose) as on_progress:
        gray, names, _ = _core.read_images(images, {"image_size": image_size, "verbose": verbose},
                                             on_progress=on_progress)
    return gray, names
