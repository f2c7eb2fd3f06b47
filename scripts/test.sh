#!/usr/bin/env bash
# Runs every test of the project, after installing what is missing:
# the C++ unit tests over our own host, then the Octave end-to-end tests
# against the built Tavrin1 command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== C++ unit tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"

echo "== Octave end-to-end tests"
octave-cli --no-gui --eval "addpath('matlab'); make"
octave-cli --no-gui --eval "addpath('tests/octave'); run_all('matlab')"
