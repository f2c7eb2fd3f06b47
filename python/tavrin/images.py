"""Images in any form learn_template takes, made grayscale and resized.

As the MATLAB/Octave front end reads them (matlab/readImages.m): integer
types are scaled by their largest value, other values kept as they are;
transparent pixels are laid onto white; RGB becomes gray with the weights of
front_end_parameters.
"""
import os

import numpy as np
from PIL import Image, UnidentifiedImageError

from tavrin.frontend import front_end_parameters, resize_image
from tavrin.progress import progress

EXTENSIONS = (".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".gif", ".pgm", ".ppm", ".pbm")


class ImageError(ValueError):
    """An image that cannot be read or used."""


def image_files(folder):
    """Every image file of folder, in the order of their names."""
    try:
        entries = os.listdir(folder)
    except OSError as err:
        raise ImageError(f"cannot read the folder {folder}: {err.strerror}") from None
    files = sorted(
        os.path.join(folder, name)
        for name in entries
        if os.path.splitext(name)[1].lower() in EXTENSIONS and not os.path.isdir(os.path.join(folder, name))
    )
    if not files:
        raise ImageError(f"the folder {folder} holds no image files ({' '.join(EXTENSIONS)})")
    return files


def _to_unit(values):
    if values.dtype.kind in "iu":
        return values.astype(np.float64) / np.iinfo(values.dtype).max
    return values.astype(np.float64)


def read_image_file(path):
    """The pixels of an image file: (rows, cols) or (rows, cols, 3), in 0..1
    for files of integer pixels, transparency laid onto the background."""
    if not os.path.exists(path):
        raise ImageError(f"no such file or folder: {path}")
    try:
        with Image.open(path) as picture:
            picture.load()
            alpha = None
            if picture.mode == "P":  # indexed: look the pixels up in the palette
                picture = picture.convert("RGBA" if "transparency" in picture.info else "RGB")
            if picture.mode in ("RGBA", "LA", "PA"):
                alpha = _to_unit(np.asarray(picture.getchannel("A")))
                picture = picture.convert("RGB" if picture.mode == "RGBA" else "L")
            elif picture.mode not in ("1", "L", "I;16", "I", "F", "RGB"):
                picture = picture.convert("RGB")
            pixels = np.asarray(picture)
    except (OSError, UnidentifiedImageError, ValueError) as err:
        raise ImageError(f"cannot read {path} as an image: {err}") from None
    if pixels.dtype == np.int32 and picture.mode == "I" and pixels.max(initial=0) <= 65535:
        pixels = pixels.astype(np.uint16)  # 16-bit grayscale that PIL widened
    if alpha is None:
        return pixels
    if pixels.ndim == 3:
        alpha = alpha[:, :, None]
    return _to_unit(pixels) * alpha + front_end_parameters(1)["background"] * (1 - alpha)


def to_gray(image, name):
    """A 2-D float64 image from a grayscale or RGB array of real values."""
    image = np.asarray(image)
    usable = image.dtype.kind in "biuf" and image.ndim in (2, 3) and image.size > 0
    if usable:
        usable = (image.ndim == 2 or image.shape[2] in (1, 3)) and image.shape[0] >= 2 and image.shape[1] >= 2
    if not usable:
        raise ImageError(f"{name} is not a grayscale or RGB image of at least 2x2 pixels")
    image = _to_unit(image)
    if not np.isfinite(image).all():
        raise ImageError(f"{name} holds values that are not finite")
    if image.ndim == 3 and image.shape[2] == 3:
        w = front_end_parameters(1)["grayWeights"]
        return w[0] * image[:, :, 0] + w[1] * image[:, :, 1] + w[2] * image[:, :, 2]
    return image.reshape(image.shape[:2])


def read_images(images, image_size, verbose=False):
    """(gray, names): gray is (num_image, rows, cols) of the given size.

    images is a folder, one file name, a list of file names and arrays, or
    an array of 2-D images (num_image, rows, cols). Names are the file
    names as given, or 'image k' (k from 1) for an array. With verbose, a
    progress bar counts the images on a terminal."""
    if isinstance(images, (str, os.PathLike)):
        images = image_files(images) if os.path.isdir(images) else [images]
    elif isinstance(images, np.ndarray):
        if images.ndim == 2:
            raise ImageError("an array of images must have one more dimension than an image; "
                             "pass a list to give one image")
        images = list(images)
    elif not isinstance(images, (list, tuple)):
        raise ImageError("images must be a folder, a file name, or a list or array of images or file names")
    if len(images) == 0:
        raise ImageError("no images were given")
    gray = np.empty((len(images), image_size[0], image_size[1]))
    names = []
    for k, entry in progress(list(enumerate(images)), "reading", verbose):
        if isinstance(entry, (str, os.PathLike)):
            name = os.fspath(entry)
            entry = read_image_file(name)
        else:
            name = f"image {k + 1}"
        names.append(name)
        gray[k] = resize_image(to_gray(entry, name), image_size)
    return gray, names

