"""scripts/setup.sh as a user who is not root, on a machine without sudo: it
says what is missing and how to install it, and changes nothing."""
import os
import subprocess

from conftest import ROOT


def test_setup_without_root_or_sudo_says_what_to_do(tmp_path):
    stubs = tmp_path / "bin"
    stubs.mkdir()
    # A user's id, no package installed, grep as it is; no sudo, no apt-get.
    (stubs / "id").write_text("#!/bin/sh\necho 1000\n")
    (stubs / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
    for stub in ("id", "dpkg-query"):
        (stubs / stub).chmod(0o755)
    os.symlink("/bin/grep", stubs / "grep")
    done = subprocess.run(["/bin/bash", str(ROOT / "scripts" / "setup.sh"), "demo"], capture_output=True,
                          text=True, env={"PATH": str(stubs)}, timeout=60)
    assert done.returncode == 1
    assert "missing: octave octave-dev" in done.stderr
    assert "run this script as root" in done.stderr and "install sudo" in done.stderr
    assert done.stdout == ""
