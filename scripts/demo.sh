#!/usr/bin/env bash
# The main job: installs what is missing (Octave, its headers, a compiler),
# builds Tavrin1 and learns the template of the default images (the letter A
# in many typefaces), writing its pictures and files to out/demo/ under the
# current folder, or to the folder given as the first argument (relative to
# the current folder; any name, spaces and quotes included).
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" demo
out=${1:-out/demo}
case "$out" in
  /*) ;;
  *) out=$here/$out ;;
esac
# The folder reaches Octave through the environment, never spliced into code.
cd "$root"
TAVRIN_DEMO_OUT=$out octave-cli --no-gui --eval "addpath('matlab'); make; tavrinDemo(getenv('TAVRIN_DEMO_OUT'));"
