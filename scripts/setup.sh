#!/usr/bin/env bash
# Installs the Debian packages that are missing, with sudo when not root.
#   scripts/setup.sh demo   what the main job needs to build and run Tavrin1:
#                           Octave, its headers and a C++ compiler (octave-dev
#                           brings g++), without Octave's recommended extras
#   scripts/setup.sh test   that and the test tools: CMake, Ninja, GoogleTest,
#                           Benchmark, clang with its sanitizer and fuzzer
#                           runtimes, and Python with the packages of its tests
# Without an argument it installs the test set.
set -euo pipefail
kind=${1:-test}
demo=(octave octave-dev)
tests=(build-essential cmake ninja-build libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
       python3-numpy python3-scipy python3-pil python3-matplotlib python3-pybind11 python3-pytest
       python3-tqdm python3-venv python3-dev python3-wheel)
case "$kind" in
  demo) packages=("${demo[@]}"); extras=(--no-install-recommends) ;;
  test) packages=("${demo[@]}" "${tests[@]}"); extras=() ;;
  *) echo "usage: scripts/setup.sh demo|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${extras[@]}" "${missing[@]}"
fi
