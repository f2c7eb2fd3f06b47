#!/usr/bin/env bash
# Compares this tree's benchmarks with those of an earlier revision in one
# run: builds the revision's tavrin_bench in a temporary worktree, builds this
# tree's in build/bench, and runs the benchmarks of both alternately
# (bench/compare.py), printing the median times and the speedups.
#
#   bash bench/compare.sh REV [REGEX [ROUNDS]]
#   bash bench/compare.sh perf-baseline 'Call/(medium|large)/threads:4' 5
#
# Both binaries read the demo's letter arguments from one file, written first
# if missing (bench/write_letter_args.sh).
set -euo pipefail
rev="${1:?usage: compare.sh REV [REGEX [ROUNDS]]}"
filter="${2:-.}"
rounds="${3:-3}"
cd "$(dirname "$0")/.."
root="$PWD"
work="$(mktemp -d)"
cleanup() {
  git -C "$root" worktree remove --force "$work/src" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git worktree add --detach "$work/src" "$rev" >/dev/null
configure() { cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null; }
configure "$work/src" "$work/build"
cmake --build "$work/build" --target tavrin_bench >/dev/null
configure . build/bench
cmake --build build/bench --target tavrin_bench >/dev/null

export TAVRIN_LETTER_ARGS="${TAVRIN_LETTER_ARGS:-$root/build/bench/letters.args}"
[ -f "$TAVRIN_LETTER_ARGS" ] || bash bench/write_letter_args.sh "$TAVRIN_LETTER_ARGS" >/dev/null
echo "baseline $(git rev-parse --short "$rev"), new $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with changes'), $(nproc) cores"
/usr/bin/python3 bench/compare.py "$work/build/tavrin_bench" build/bench/tavrin_bench --filter "$filter" --rounds "$rounds"
