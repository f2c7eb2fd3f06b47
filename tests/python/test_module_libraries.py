"""The extension holds its own copies of the image, compression, FFT and
font libraries: it needs no shared build of them and its symbol table asks
for and offers none of their symbols (tests/modules/check_symbols.sh)."""
import subprocess

import tavrin._core

from conftest import ROOT


def test_the_extension_shares_no_symbol_of_its_libraries():
    done = subprocess.run(["sh", str(ROOT / "tests" / "modules" / "check_symbols.sh"), tavrin._core.__file__],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
