"""The filter front end: images to the maps that tavrin.learn takes.

The same filters, normalisation, suppression factors, symbols and resizing as
the MATLAB/Octave front end (gaborBank, filterResponses, inhibitionFactors,
elementSymbols, resizeImage, replicatePad in matlab/), so that both give the
same maps. Arrays are indexed [x, y]: x is the row, y the column.
"""
import math
from dataclasses import dataclass

import numpy as np
from scipy import signal


@dataclass
class GaborBank:
    """Even/odd filter pairs, one per orientation, each (2h+1)-square."""

    even: np.ndarray  # (num_orient, 2h+1, 2h+1), unit norm, zero mean
    odd: np.ndarray  # (num_orient, 2h+1, 2h+1), unit norm
    num_orient: int
    half_size: int


def front_end_parameters(half_size):
    """The numbers that fix the filter front end for elements of half size h,
    under the names of the template file's "filter" object: the filters'
    side, the envelope's widths across and along the edge, the carrier's
    wavelength, the normalisation box and floor, the luma weights of red,
    green and blue (ITU-R BT.601, summing to 1 so that white stays white)
    and the gray level that transparent pixels are laid onto."""
    h = half_size
    return {"kind": "gabor-energy", "size": 2 * h + 1, "sigmaAcross": h / 2, "sigmaAlong": h,
            "wavelength": math.pi * h / 2, "normalisationSize": 4 * h + 1, "normalisationFloor": 0.01,
            "grayWeights": [0.299, 0.587, 0.114], "background": 1}


def _offsets(h):
    return np.meshgrid(np.arange(-h, h + 1.0), np.arange(-h, h + 1.0), indexing="ij")


def _across_along(h, o, num_orient):
    """Coordinates across and along the edge that orientation o stands for."""
    dx, dy = _offsets(h)
    theta = o * math.pi / num_orient
    across = dx * math.cos(theta) + dy * math.sin(theta)
    along = -dx * math.sin(theta) + dy * math.cos(theta)
    return across, along


def gabor_bank(num_orient, half_size):
    """The filter of orientation o oscillates along the angle o*pi/num_orient
    from the x axis toward the y axis: the direction along which the learner
    shifts an element of orientation o, so an image moves it across its edge."""
    h = half_size
    p = front_end_parameters(h)
    sigma_across = p["sigmaAcross"]  # envelope across the edge
    sigma_along = p["sigmaAlong"]  # longer along the edge, for orientation tuning
    freq = 2 * math.pi / p["wavelength"]  # a little over one period under the envelope
    size = 2 * h + 1
    even_filters = np.empty((num_orient, size, size))
    odd_filters = np.empty((num_orient, size, size))
    for o in range(num_orient):
        across, along = _across_along(h, o, num_orient)
        envelope = np.exp(-across**2 / (2 * sigma_across**2) - along**2 / (2 * sigma_along**2))
        even = envelope * np.cos(freq * across)
        even = even - envelope * (even.sum() / envelope.sum())
        odd = envelope * np.sin(freq * across)
        even_filters[o] = even / np.linalg.norm(even)
        odd_filters[o] = odd / np.linalg.norm(odd)
    return GaborBank(even_filters, odd_filters, num_orient, half_size)


def replicate_pad(image, p):
    """Pads by p pixels on every side, repeating the border pixels, so that
    filtering sees no false edge at the border."""
    return np.pad(image, p, mode="edge")


def _convolve(image, kernel):
    return signal.convolve(image, kernel, mode="valid")


def filter_responses(images, bank, saturation):
    """Response maps (num_image, num_orient, rows, cols) of grayscale images
    of one size: the energy even^2 + odd^2 of each filter pair, divided by
    the local mean energy over all orientations, so that faint and strong
    edges count alike, and squashed into [0, saturation)."""
    images = np.asarray(images, dtype=np.float64)
    p = front_end_parameters(bank.half_size)
    h = bank.half_size
    n = p["normalisationSize"]  # side of the normalisation neighbourhood
    box = np.full((n, n), 1.0 / n**2)
    maps = np.empty((len(images), bank.num_orient) + images.shape[1:])
    for i, image in enumerate(images):
        padded = replicate_pad(image, h)
        energy = np.empty((bank.num_orient,) + image.shape)
        total = np.zeros(image.shape)
        for o in range(bank.num_orient):
            energy[o] = _convolve(padded, bank.even[o]) ** 2 + _convolve(padded, bank.odd[o]) ** 2
            total = total + energy[o]
        mean_energy = total / bank.num_orient
        local_mean = _convolve(replicate_pad(mean_energy, (n - 1) // 2), box)
        # The floor keeps flat regions (and a blank image) at 0 instead of
        # amplifying rounding noise there.
        local_mean = local_mean + p["normalisationFloor"] * mean_energy.mean() + np.finfo(float).eps
        maps[i] = saturation * (2 / (1 + np.exp(-2 * (energy / local_mean) / saturation)) - 1)
    return maps


def inhibition_factors(bank, cutoff):
    """(num_orient, num_orient, 4h+1, 4h+1) factor maps: entry [a, b, dx+2h,
    dy+2h] is 0 when the filter pair of orientation b, placed at offset
    (dx, dy) from the pair of orientation a, correlates with it above cutoff
    (the modulus of the correlation of the complex filters even + i*odd, so
    the phase of the edge does not matter), and 1 otherwise."""
    complex_filters = bank.even + 1j * bank.odd
    norms = [np.linalg.norm(f) for f in complex_filters]
    size = 4 * bank.half_size + 1
    factors = np.empty((bank.num_orient, bank.num_orient, size, size))
    for a, filter_a in enumerate(complex_filters):
        for b, filter_b in enumerate(complex_filters):
            # Full convolution with the flipped conjugate: entry (2h+dx, 2h+dy)
            # is the inner product with filter b centred at offset (dx, dy).
            overlap = signal.convolve2d(filter_a, np.conj(filter_b)[::-1, ::-1])
            correlation = np.abs(overlap) / (norms[a] * norms[b])
            factors[a, b] = correlation <= cutoff
    return factors


def element_symbols(num_orient, half_size):
    """(num_orient, 2h+1, 2h+1): a bar of value 1 through the centre, along
    the edge that the filter of orientation o finds, one pixel wide,
    anti-aliased and 2h+1 pixels long at every orientation."""
    h = half_size
    symbols = np.empty((num_orient, 2 * h + 1, 2 * h + 1))
    for o in range(num_orient):
        across, along = _across_along(h, o, num_orient)
        # Cut to a disc so that every orientation draws a bar of one length.
        symbols[o] = np.maximum(0, 1 - np.abs(across)) * (np.abs(along) <= h + 0.5)
    return symbols


def _gaussian_smooth(image, sigma):
    """Separable smoothing, rows then columns, with replicated borders."""
    for axis in range(2):
        if sigma[axis] > 0:
            radius = math.ceil(3 * sigma[axis])
            kernel = np.exp(-np.arange(-radius, radius + 1.0) ** 2 / (2 * sigma[axis] ** 2))
            kernel = kernel / kernel.sum()
            pad = [(0, 0), (0, 0)]
            pad[axis] = (radius, radius)
            shape = [1, 1]
            shape[axis] = kernel.size
            image = _convolve(np.pad(image, pad, mode="edge"), kernel.reshape(shape))
    return image


def resize_image(image, out_size):
    """Samples image (at least 2x2) at the centres of the output pixels by
    bilinear interpolation; when shrinking, it is first smoothed with a
    Gaussian whose width grows with the shrink factor, so that fine detail
    does not alias."""
    image = np.asarray(image, dtype=np.float64)
    rows, cols = image.shape
    factor = np.array([rows, cols]) / np.asarray(out_size, dtype=np.float64)
    sigma = 0.5 * np.sqrt(np.maximum(factor**2 - 1, 0))  # 0 when not shrinking
    image = _gaussian_smooth(image, sigma)
    # Output pixel k covers input coordinates (k-1)*f+0.5 .. k*f+0.5 (1-based).
    xq = np.clip((np.arange(1, out_size[0] + 1) - 0.5) * factor[0] + 0.5, 1, rows)
    yq = np.clip((np.arange(1, out_size[1] + 1) - 0.5) * factor[1] + 0.5, 1, cols)
    # The cell of each query and the offset in it, the last cell closed.
    xi = np.clip(np.floor(xq), 1, rows - 1).astype(np.intp)
    yi = np.clip(np.floor(yq), 1, cols - 1).astype(np.intp)
    fx = (xq - xi)[:, None]
    fy = (yq - yi)[None, :]
    xi = xi[:, None] - 1
    yi = yi[None, :] - 1
    # The plane a + b*fy + c*fx + d*fy*fx over each cell.
    a = image[xi, yi]
    b = image[xi, yi + 1] - a
    c = image[xi + 1, yi] - a
    d = image[xi + 1, yi + 1] - a - b - c
    return a + b * fy + c * fx + d * fy * fx
