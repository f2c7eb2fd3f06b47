#!/usr/bin/env bash
# Builds beyond x86 and beyond g++: the learning core and its unit tests (the
# 300 golden cases among them) cross-compiled for aarch64 with Debian's
# g++-aarch64-linux-gnu and run under qemu-aarch64, then the whole project
# built with clang++ and its unit tests run. Installs the cross compiler and
# qemu when they are missing (scripts/setup.sh cross). The cross build leaves
# out the parts that read and filter images (TAVRIN_LEARNING_CORE_ONLY): their
# libraries are not installed for aarch64. GoogleTest for aarch64 is built
# once from Debian's sources in /usr/src/googletest.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL bound the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh cross
root=$PWD
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
toolchain=$root/cmake/aarch64-linux-gnu.cmake

gtest=build/aarch64/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$root/$gtest/install" >/dev/null
  cmake --build "$gtest/build"
  cmake --install "$gtest/build" >/dev/null
fi

echo "-- aarch64 (g++-aarch64-linux-gnu, qemu-aarch64)"
cmake -S . -B build/aarch64/release -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTAVRIN_LEARNING_CORE_ONLY=ON -DGTest_DIR="$root/$gtest/install/lib/cmake/GTest" >/dev/null
cmake --build build/aarch64/release --target tavrin_tests
# ctest runs each test through the toolchain's emulator.
ctest --test-dir build/aarch64/release --output-on-failure -j "$jobs"

echo "-- clang++ ($(clang++ --version | head -n 1))"
cmake -S . -B build/clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/clang --target tavrin_tests
ctest --test-dir build/clang --output-on-failure -j "$jobs"
