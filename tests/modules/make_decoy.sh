#!/bin/sh
# Builds the shared library $1 that exports every function the libraries of
# src/sources.txt (the lib lines) define, each one aborting with its name: a
# stand-in for the other versions of them a host may have loaded. Preloaded,
# it takes every call that binds outside the module calling it.
set -eu
list=$(dirname "$0")/../../src/sources.txt
source=$(mktemp --suffix=.c)
trap 'rm -f "$source"' EXIT
{
  printf '%s\n' '#include <stdio.h>' '#include <stdlib.h>' \
    '#define DECOY(name) void name(void) { fputs("decoy " #name " called\n", stderr); abort(); }'
  for name in $(sed -n 's/^lib //p' "$list"); do
    nm -g --defined-only "$("${CXX:-c++}" -print-file-name="lib$name.a")"
  done 2>/dev/null | awk 'NF == 3 && $2 == "T" { print "DECOY(" $3 ")" }' | sort -u
} >"$source"
"${CC:-cc}" -shared -fPIC -o "$1" "$source"
