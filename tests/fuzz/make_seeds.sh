#!/usr/bin/env bash
# Writes the seed inputs of the fuzz target into the folder given: a sound
# call in both scoring modes, and that call with one edit of each kind (the
# byte layout is described at the top of fuzz_call.cpp).
set -euo pipefail
out="$1"
mkdir -p "$out"

# Two images, two orientations, h = 1, 12-by-12 maps, L = 1, Lo = 1, step 1,
# two elements, saturation 6, threshold 0.125, five buckets; responses from
# seed 5, factor maps 0 (seed 0), symbols 1 (seed 4), one thread.
sound='1 1 1 11 11 1 1 0 3 96 1 36 4 1 5 0 4 0'
roots='1 1 1 11 11 1 1 0 3 96 0 36 4 1 5 0 4 1'

write() {  # name, then byte values
  local name="$1" bytes=""
  shift
  for b in "$@"; do bytes+=$(printf '\\x%02x' "$b"); done
  printf "$bytes" > "$out/$name"
}

write sound $sound
write roots $roots
write nan-threshold $sound 0 23 0 0         # threshold NaN
write huge-buckets $sound 0 24 0 18         # numBucket 16777216
write single-scalar $sound 2 0 0 1          # numImage of class single
write complex-vector $sound 3 8 0 1         # selectedX complex
write small-map $sound 4 2 1 3              # a response map of 3 entries
write missing-symbol $sound 5 11 1 0        # symbol element missing
write shared-vectors $sound 6 9 0 8         # selectedY = selectedX
write shared-sketches $sound 6 13 3 13      # two image sketches share one buffer
write small-cell $sound 7 18 0 1            # one step sketch
write few-inputs $sound 8 0 0 20            # 20 inputs
write nan-response $sound 9 2 5 7           # one response NaN
write tiny-maps 1 1 1 0 0 1 1 0 3 96 1 36 4 1 5 0 4 0
