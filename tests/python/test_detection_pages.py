"""The pages that measure detection (bench/detection_pages.py): average
precision on detections laid out by hand, the pages' ground truth against
their ink, and the baseline finding an A pasted where it is known."""
import sys

import numpy as np
import pytest

from conftest import ROOT

sys.path.insert(0, str(ROOT / "bench"))
import detection_pages as dp  # noqa: E402

# Two A's 56 high on page 0 (frame boxes 80 high) and one on page 1.
TRUTH = dp.Truth(page=np.array([0, 0, 1]), row=np.array([100, 300, 50]), col=np.array([100, 400, 60]),
                 height=np.array([56, 56, 56]), width=np.array([50, 50, 50]), font=["x"] * 3)


def on(page, k, score, shift=(0, 0), height=80):
    """A detection of the truth k's frame box, moved by shift, of the given height."""
    centre_row = TRUTH.row[k] + TRUTH.height[k] / 2 + shift[0]
    centre_col = TRUTH.col[k] + TRUTH.width[k] / 2 + shift[1]
    return (page, score, centre_row - height / 2, centre_col - height / 2, height)


def detections(*rows):
    image, score, row, col, height = np.array(rows, dtype=np.float64).reshape(-1, 5).T
    return dp.Detections(image=image.astype(np.int64), rank=np.ones(len(rows), dtype=np.int64), score=score,
                         row=row, col=col, height=height, width=height, scale=height / dp.FRAME)


FP = (0, 0.95, 200, 200, 80)  # on page 0, far from any A

# name -> (detections, average precision worked out by hand)
CASES = {
    "perfect": ([on(0, 0, 0.9), on(0, 1, 0.8), on(1, 2, 0.7)], 1.0),
    # FP first: precisions 0, 1/2, 2/3, 3/4 at recalls 0, 1/3, 2/3, 1.
    "false positive first": ([FP, on(0, 0, 0.9), on(0, 1, 0.8), on(1, 2, 0.7)], 3 / 4),
    # The second box on the first A finds nothing: precisions 1, 1/2, 2/3, 3/4.
    "duplicate": ([on(0, 0, 0.9), on(0, 0, 0.85, shift=(3, 3)), on(0, 1, 0.8), on(1, 2, 0.7)], (1 + 3 / 4 + 3 / 4) / 3),
    "missed truth": ([on(0, 0, 0.9), on(1, 2, 0.7)], 2 / 3),
    "nothing found": ([FP], 0.0),
    "no detections": ([], 0.0),
    # Page 1's A is not found by a box on page 0 at its place.
    "wrong page": ([on(0, 0, 0.9), on(0, 1, 0.8), on(0, 2, 0.7)], 2 / 3),
    # Limits: centre 0.3 x 56 = 16.8 away, height within 1.5 of 80 (53.3 .. 120).
    "centre at the limit": ([on(0, 0, 0.9, shift=(16, 5)), on(0, 1, 0.8), on(1, 2, 0.7)], 1.0),
    # A box that finds nothing ranked first: precisions 0, 1/2, 2/3 at recalls 0, 1/3, 2/3.
    "centre too far": ([on(0, 0, 0.9, shift=(17, 0)), on(0, 1, 0.8), on(1, 2, 0.7)], (2 / 3 + 2 / 3) / 3),
    "heights at the limits": ([on(0, 0, 0.9, height=120), on(0, 1, 0.8, height=54), on(1, 2, 0.7)], 1.0),
    "box too large": ([on(0, 0, 0.9, height=121), on(0, 1, 0.8), on(1, 2, 0.7)], (2 / 3 + 2 / 3) / 3),
    "box too small": ([on(0, 0, 0.9, height=53), on(0, 1, 0.8), on(1, 2, 0.7)], (2 / 3 + 2 / 3) / 3),
}


@pytest.mark.parametrize("name", CASES)
def test_average_precision(name):
    rows, expected = CASES[name]
    assert dp.average_precision(detections(*rows), TRUTH) == pytest.approx(expected)


def test_the_order_is_by_score_not_by_position():
    rows = [on(0, 0, 0.9), on(0, 1, 0.8), on(1, 2, 0.7), FP]
    assert dp.average_precision(detections(*reversed(rows)), TRUTH) == pytest.approx(3 / 4)
    low = FP[:1] + (0.1,) + FP[2:]
    assert dp.average_precision(detections(low, *rows[:3]), TRUTH) == pytest.approx(1.0)


def test_a_box_between_two_as_finds_the_nearer_one_first():
    # Two A's 20 apart. The first box is within reach of both, 6 from the second, which it
    # takes; the next box reaches only the first A, so it finds nothing unless the first left it.
    truth = dp.Truth(page=np.array([0, 0]), row=np.array([100, 100]), col=np.array([100, 120]),
                     height=np.array([56, 56]), width=np.array([10, 10]))
    boxes = detections((0, 0.9, 88, 79, 80), (0, 0.8, 88, 55, 80))
    assert dp.matches(boxes, truth)[1].tolist() == [True, True]


def test_a_difficult_a_counts_neither_found_nor_missed():
    difficult = np.array([False, True, False])
    # Its box ranked first is no false alarm; without a box it is not missed.
    assert dp.average_precision(detections(on(0, 1, 0.95), on(0, 0, 0.9), on(1, 2, 0.7)), TRUTH,
                                difficult=difficult) == pytest.approx(1.0)
    assert dp.average_precision(detections(on(0, 0, 0.9), on(1, 2, 0.7)), TRUTH, difficult=difficult) == 1.0
    assert dp.average_precision(detections(FP, on(0, 0, 0.9)), TRUTH, difficult=difficult) == pytest.approx(1 / 4)


def test_without_truth_there_is_no_average_precision():
    empty = dp.Truth(*(np.zeros(0, dtype=np.int64) for _ in range(5)))
    with pytest.raises(ValueError):
        dp.average_precision(detections(FP), empty)


@pytest.fixture(scope="module")
def pages():
    return dp.render_pages(4, seed=5)


def test_pages_are_seeded_and_a_set_starts_a_larger_one(pages):
    more, truth = dp.render_pages(5, seed=5)
    np.testing.assert_array_equal(more[:4], pages[0])
    assert truth.page.tolist()[:len(pages[1].page)] == pages[1].page.tolist()
    assert not np.array_equal(dp.render_pages(1, seed=6)[0][0], pages[0][0])


def test_every_letter_box_is_the_tight_box_of_its_ink_and_its_frame_fits_the_page():
    # Without noise a pixel at least half covered is darker than halfway between the paper and the
    # letter's ink (the blobs change slowly, hence the tolerance); every edge of the box has one,
    # the lines just outside have none.
    images, truth = dp.render_pages(4, seed=5, noise=False)
    assert len(truth.page) >= 2 * len(images)
    frame = truth.frame()
    for k in range(len(truth.page)):
        r, c, h, w = truth.row[k], truth.col[k], truth.height[k], truth.width[k]
        page = images[truth.page[k]].astype(np.float64)
        box = page[r:r + h, c:c + w]
        half, tolerance = (box.max() + box.min()) / 2, (box.max() - box.min()) / 10
        inside = [box[0], box[-1], box[:, 0], box[:, -1]]
        outside = [page[r - 1, c:c + w], page[r + h, c:c + w], page[r:r + h, c - 1], page[r:r + h, c + w]]
        assert all(line.min() <= half + tolerance for line in inside)
        assert all(line.min() > half - tolerance for line in outside)
        assert dp.LETTER_HEIGHTS[0] <= truth.height[k] <= 1.2 * dp.LETTER_HEIGHTS[1]
        assert frame[0][k] >= 0 and frame[1][k] >= 0
        assert frame[0][k] + frame[2][k] <= images.shape[1] and frame[1][k] + frame[3][k] <= images.shape[2]


def test_no_font_of_the_training_images_is_used():
    trained = {p.stem for p in dp.DATA.glob("*.png")}
    assert len(trained) == 27
    assert not trained & {p.stem for p in dp.font_paths()}


def test_the_baseline_finds_a_training_image_pasted_on_white_at_its_place_and_scale():
    template = dp.mean_training_image()
    a = np.asarray(dp.Image.open(sorted(dp.DATA.glob("*.png"))[0]).convert("L"), dtype=np.float64)
    big = np.asarray(dp.Image.fromarray(a.astype(np.float32)).resize((113, 113), dp.Image.BILINEAR))
    page = np.full((300, 400), 255.0)
    page[90:203, 150:263] = big
    found = dp.baseline_detect(template, [page], max_detections=3)
    assert found.rank.tolist() == [1, 2, 3] and found.image.tolist() == [0, 0, 0]
    assert found.scale[0] == pytest.approx(2 ** 0.5)
    assert abs(found.row[0] - 90) <= 3 and abs(found.col[0] - 150) <= 3
    assert found.height[0] == pytest.approx(113, abs=1)
