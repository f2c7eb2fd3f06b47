#!/usr/bin/env bash
# Runs every test of the project, after installing what is missing: the C++
# unit tests over our own host, the Octave end-to-end tests against the built
# Tavrin1 command (the demo among them), the Python package's tests, the C++
# and Octave tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

echo "== C++ unit tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"

echo "== Octave end-to-end tests"
# Built and called in one session, as the demo does: the new command, not
# its help file, must answer.
octave-cli --no-gui --eval "addpath('matlab'); make; called = false; \
  try, Tavrin1(); catch err, called = strcmp(err.identifier, 'Tavrin1:nrhs'); end; \
  if ~called, error('Tavrin1 does not call the command just built'); end"
octave-cli --no-gui --eval "addpath('tests/octave'); run_all('matlab')"

echo "== Python tests"
# The package built offline into a virtual environment that sees Debian's
# NumPy, SciPy, Pillow, Matplotlib, tqdm and pytest; the tests compare it
# with the Octave front and a Tavrin1 of their own (build/py/mex).
/usr/bin/python3 -m venv --system-site-packages build/py/venv
PIP_ROOT_USER_ACTION=ignore build/py/venv/bin/pip install --quiet --no-build-isolation .
pytest_status=0
build/py/venv/bin/python -m pytest -q -p no:cacheprovider tests/python || pytest_status=$?
if [ "$pytest_status" -ne 0 ]; then
  echo "the Python tests failed (pytest exit status $pytest_status)"
  exit 1
fi

echo "== C++ unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DTAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/sanitize --target tavrin_tests
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/sanitize --output-on-failure -j "$(nproc)"

echo "== The same results from the optimised build and the sanitizer build"
TAVRIN_DIGEST_FILE=build/release/digest build/release/tavrin_tests --gtest_filter=Gateway.DigestOfAFixedCall >/dev/null
TAVRIN_DIGEST_FILE=build/sanitize/digest TAVRIN_THREADS=1 build/sanitize/tavrin_tests \
  --gtest_filter=Gateway.DigestOfAFixedCall >/dev/null
if ! cmp -s build/release/digest build/sanitize/digest; then
  echo "the builds disagree: $(cat build/release/digest) against $(cat build/sanitize/digest)"
  exit 1
fi
echo "both builds wrote $(cat build/release/digest)"

echo "== Octave end-to-end tests against a sanitizer-built Tavrin1"
# Octave itself is not instrumented, so the runtimes of gcc's sanitizers are
# preloaded for the MEX file; leak checking stays off, since Octave does not
# free everything at exit. A report ends Octave with a non-zero status; the
# log is searched as well.
mkdir -p build/sanitize/mex
octave-cli --no-gui --eval "addpath('matlab'); make('sanitize', 'build/sanitize/mex')"
LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)" \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  octave-cli --no-gui --eval "addpath('matlab'); addpath('tests/octave'); run_all('build/sanitize/mex')" \
  2>&1 | tee build/sanitize/octave.log
if grep -q 'Sanitizer\|runtime error:' build/sanitize/octave.log; then
  echo "sanitizer report in the Octave tests (build/sanitize/octave.log)"
  exit 1
fi

echo "== Fuzzing Tavrin1 through our host for 60 s (libFuzzer, ASan, UBSan)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DTAVRIN_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz --target tavrin_fuzz
bash tests/fuzz/make_seeds.sh build/fuzz/seeds
mkdir -p build/fuzz/corpus
if ! build/fuzz/tavrin_fuzz -max_total_time=60 -timeout=10 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
    build/fuzz/corpus build/fuzz/seeds >build/fuzz/fuzz.log 2>&1; then
  tail -n 60 build/fuzz/fuzz.log
  echo "the fuzzer found a fault; the input is in build/fuzz/ (crash-*, timeout-*, leak-*)"
  exit 1
fi
echo "fuzzing tried $(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz/fuzz.log | tail -n 1) inputs without a fault"

echo "== The threaded stages under ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan --target tavrin_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tavrin_tests \
  --gtest_filter='Golden.*:PooledScores.BitIdentical*:Selection.*:Core.*'

echo "== Cross-compiled for aarch64 under qemu, and a clang build"
bash scripts/cross_test.sh
