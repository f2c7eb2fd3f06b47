"""The examples of the documentation are real: the template file shown in
docs/template-file.md is what the command written above it writes today (to
the last digit on the machine that wrote it; elsewhere the filters' FFT may
round the last bits of a number otherwise, so numbers are compared to 1e-9)."""
import json
import math
import re

from tavrin import cli

from conftest import DATA, ROOT


def same(shown, written, where="file"):
    assert type(shown) is type(written), where
    if isinstance(shown, dict):
        assert list(shown) == list(written), where
        for key in shown:
            same(shown[key], written[key], f"{where}.{key}")
    elif isinstance(shown, list):
        assert len(shown) == len(written), where
        for k, (a, b) in enumerate(zip(shown, written)):
            same(a, b, f"{where}[{k}]")
    elif isinstance(shown, float):
        assert math.isclose(shown, written, rel_tol=1e-9, abs_tol=1e-12), where
    else:
        assert shown == written, where


def test_the_template_file_example_is_what_the_command_writes(tmp_path):
    text = (ROOT / "docs" / "template-file.md").read_text(encoding="utf-8")
    command, shown = re.search(r"```sh\n(tavrin learn [^\n]*)\n```.*?```json\n(.*?)```", text, re.S).groups()
    args = command.split()[1:]
    assert args[:2] == ["learn", "matlab/data"]
    assert cli.main(args[:1] + [str(DATA)] + args[2:] + ["--out", str(tmp_path)]) == 0
    written = (tmp_path / "template.json").read_text(encoding="utf-8")
    same(json.loads(shown), json.loads(written))
    # The layout too: one line per element, the same lines otherwise.
    assert [line.split(":")[0] for line in shown.splitlines()] == \
        [line.split(":")[0] for line in written.splitlines()]
