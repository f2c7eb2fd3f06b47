#!/usr/bin/env bash
# Images to a template, end to end, from Octave and from Python, this tree
# against an earlier revision in one run: 60 letter images of 300 x 300
# (bench/letters.py), learned at their own size with the scaled defaults, on
# 4 threads. Each call runs in a fresh process, the revisions taking turns;
# the time of the learning call itself is printed (process start-up and the
# build left out), then the medians and the speedups.
#
#   bash bench/end_to_end.sh REV [ROUNDS]
#   bash bench/end_to_end.sh d269d65 3
set -euo pipefail
rev="${1:?usage: end_to_end.sh REV [ROUNDS]}"
rounds="${2:-3}"
cd "$(dirname "$0")/.."
root="$PWD"
work="$(mktemp -d)"
cleanup() {
  git -C "$root" worktree remove --force "$work/old" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git worktree add --detach "$work/old" "$rev" >/dev/null
build() {  # build TREE VENV: both fronts of TREE, the Python one into VENV
  (cd "$1" && octave-cli --no-gui --eval "addpath('matlab'); make" >/dev/null)
  /usr/bin/python3 -m venv --system-site-packages "$2"
  (cd "$1" && PIP_ROOT_USER_ACTION=ignore "$2/bin/pip" install --quiet --no-build-isolation .)
}
build "$work/old" "$work/venv-old"
build "$root" "$work/venv-new"
/usr/bin/python3 bench/letters.py "$work/images" --size 300 --count 60 >/dev/null

export TAVRIN_THREADS=4 IMAGES="$work/images"
octave_run() {  # seconds of one learnTemplate call with the tree's matlab/
  octave-cli --no-gui --eval "addpath('$1/matlab'); t = tic; \
    r = learnTemplate(getenv('IMAGES'), 'imageSize', [300 300], 'verbose', false); \
    printf('%.3f %d\n', toc(t), numel(r.elements.orient));" 2>/dev/null | tail -n 1
}
python_run() {  # seconds of one learn_template call in the venv
  (cd "$work" && "$1/bin/python" -c "import os, time, tavrin
t = time.perf_counter(); r = tavrin.learn_template(os.environ['IMAGES'], image_size=(300, 300), verbose=False)
print(f'{time.perf_counter() - t:.3f} {r.num_selected}')")
}
echo "baseline $(git rev-parse --short "$rev"), new $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with changes'), $(nproc) cores, 4 threads"
declare -A times
for ((k = 1; k <= rounds; k++)); do
  for run in "octave old $work/old" "octave new $root" "python old $work/venv-old" "python new $work/venv-new"; do
    set -- $run
    read -r seconds selected < <("$1_run" "$3")
    echo "round $k: $1 $2 ${seconds} s (${selected} elements)"
    times[$1-$2]+="$seconds "
  done
done
median() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for front in octave python; do
  old=$(median "${times[$front-old]}")
  new=$(median "${times[$front-new]}")
  echo "$front: old $old s, new $new s, $(awk -v a="$old" -v b="$new" 'BEGIN {printf "%.1f", a / b}')x faster"
done
