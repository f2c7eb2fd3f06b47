"""tavrin.detect with the demo template finds the capital A on rendered pages
(fonts the template never saw, upright and italic, among other glyphs and
clutter) nearly without fault, searching upright and leaning windows, and
better than correlating the mean training image over the same search."""
import sys

from conftest import ROOT

sys.path.insert(0, str(ROOT / "bench"))
import detection_pages as dp  # noqa: E402
import detection_quality as dq  # noqa: E402


def test_tavrin_finds_the_as_on_pages_better_than_the_baseline():
    pages, truth = dp.render_pages(12, seed=7)
    found = {name: detect(pages) for name, detect in dq.detectors().items() if name in ("tavrin", "baseline")}
    ap = {name: dp.average_precision(d, truth) for name, d in found.items()}
    upright = {name: dp.average_precision(d, truth, difficult=dp.slanted(truth)) for name, d in found.items()}
    assert ap["tavrin"] >= 0.97 and upright["tavrin"] >= 0.97, (ap, upright)
    assert ap["tavrin"] > ap["baseline"], ap
