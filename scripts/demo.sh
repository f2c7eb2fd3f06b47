#!/usr/bin/env bash
# The main job: installs what is missing, builds Tavrin1 and learns the
# template of the default images (the letter A in many typefaces), writing
# its pictures to out/demo/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
out="${1:-$PWD/out/demo}"
octave-cli --no-gui --eval "addpath('matlab'); make; tavrinDemo('$out');"
