"""tavrin.detect with the demo template finds the capital A on rendered pages
(fonts the template never saw, among other glyphs and clutter) nearly
without fault, and better than correlating the mean training image."""
import sys

import pytest

import tavrin

from conftest import ROOT

sys.path.insert(0, str(ROOT / "bench"))
import detection_pages as dp  # noqa: E402
import detection_quality as dq  # noqa: E402


@pytest.mark.skipif(not hasattr(tavrin, "detect"), reason="tavrin.detect does not exist yet")
def test_tavrin_finds_the_as_on_pages_better_than_the_baseline():
    pages, truth = dp.render_pages(12, seed=7)
    found = dq.detectors()
    ap = {name: dq.measure(detect, pages, truth)[1] for name, detect in found.items()}
    assert ap["tavrin"] >= 0.97, ap
    assert ap["tavrin"] > ap["baseline"], ap
