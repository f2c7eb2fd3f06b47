#!/usr/bin/env bash
# Writes the 26 arguments with which the demo calls Tavrin1 (learnTemplate on
# the default letter images, default options) to one binary file, for the
# letter benchmarks: a stand-in Tavrin1 placed first on Octave's path records
# its arguments instead of running. The file is about 22 MB, so it is made
# on the machine rather than kept in the repository.
#
#   bash bench/write_letter_args.sh build/bench/letters.args
#
# Format, little-endian: for each argument in call order an int32 kind
# (0 array, 1 cell), int32 rows and columns; an array then holds rows*cols
# doubles, a cell rows*cols elements, each int32 rows and columns and their
# doubles, all column-major.
set -euo pipefail
out="$(realpath -m "${1:?usage: write_letter_args.sh OUTFILE}")"
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"
stand_in="$(mktemp -d)"
trap 'rm -rf "$stand_in"' EXIT
cat >"$stand_in/Tavrin1.m" <<'OCTAVE'
function Tavrin1(varargin)
  fid = fopen(getenv('TAVRIN_CAPTURE_FILE'), 'w', 'ieee-le');
  for k = 1:numel(varargin)
    a = varargin{k};
    fwrite(fid, [iscell(a) size(a, 1) size(a, 2)], 'int32');
    if iscell(a)
      for e = 1:numel(a)
        fwrite(fid, [size(a{e}, 1) size(a{e}, 2)], 'int32');
        fwrite(fid, a{e}, 'double');
      end
    else
      fwrite(fid, a, 'double');
    end
  end
  fclose(fid);
end
OCTAVE
TAVRIN_CAPTURE_FILE="$out" octave-cli --no-gui --eval \
  "addpath('matlab'); addpath('$stand_in'); learnTemplate(fullfile('matlab', 'data'));" >/dev/null
ls -l "$out"
