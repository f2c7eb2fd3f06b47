#!/bin/sh
# Copies the static libraries of src/sources.txt (its lib lines) into the
# folder given, as lib<name>.a, with the references of its rename lines
# renamed, for the builds to link in their place. CXX names the compiler
# whose search path finds them (c++ unless set).
set -eu
list=$(dirname "$0")/../sources.txt
folder=$1
renames=$(sed -n 's/^rename /--redefine-sym /p' "$list")
mkdir -p "$folder"
for name in $(sed -n 's/^lib //p' "$list"); do
  archive=$("${CXX:-c++}" -print-file-name="lib$name.a")
  if [ ! -f "$archive" ]; then
    echo "copy_libs.sh: lib$name.a not found" >&2
    exit 1
  fi
  # shellcheck disable=SC2086 # one word per option
  objcopy $renames "$archive" "$folder/lib$name.a"
done
