#!/bin/sh
# Checks that each module given (a MEX file, the Python module) holds its own
# copies of the libraries of src/sources.txt (the lib lines): it needs no
# shared build of them, and its dynamic symbol table neither asks for nor
# offers any of their symbols, so a host that has loaded other versions of
# them (MATLAB) cannot bind it to those. A MEX file exports mexFunction alone.
set -eu
list=$(dirname "$0")/../../src/sources.txt
libs=$(sed -n 's/^lib //p' "$list")
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
for name in $libs; do
  nm -g --defined-only "$("${CXX:-c++}" -print-file-name="lib$name.a")"
done 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$symbols"
status=0
# A fault, with the first few of the names that show it.
fail() {
  echo "$1 ($(echo "$2" | wc -w)):" $(echo "$2" | head -n 8) ...
  status=1
}
for module in "$@"; do
  for name in $libs; do
    if readelf -d "$module" | grep -q "Shared library: \[lib$name\.so"; then
      echo "$module needs lib$name.so"
      status=1
    fi
  done
  shared=$(nm -D "$module" | awk '{ print $NF }' | sed 's/@.*//' | sort -u | comm -12 - "$symbols")
  [ -z "$shared" ] || fail "$module shares symbols of its libraries" "$shared"
  case $module in *.mex)
    exports=$(nm -D --defined-only "$module" | awk '{ print $NF }')
    [ "$exports" = mexFunction ] || fail "$module exports more than mexFunction" "$exports"
  esac
done
exit $status
