#!/usr/bin/env bash
# Installs the Debian packages that are missing, without their recommended
# extras (Octave's would bring Java, gnuplot and 2 GB more).
#   scripts/setup.sh demo   what the main job needs to build and run the
#                           commands: Octave, its headers, a C++ compiler
#                           (octave-dev brings g++) and the libraries of the
#                           front end (FFTW, libpng, libjpeg, libtiff, giflib)
#   scripts/setup.sh test   that and the test tools: CMake, Ninja, GoogleTest,
#                           Benchmark, clang with its sanitizer and fuzzer
#                           runtimes, Python with the packages of its tests,
#                           and the fonts of the detection test's pages
#   scripts/setup.sh cross  Debian's cross compiler for aarch64 and qemu's
#                           user mode, for scripts/cross_test.sh
# Without an argument it installs the test set. Installing needs root: run
# it as root, or install sudo and run it as a user who may use sudo.
set -euo pipefail
kind=${1:-test}
demo=(octave octave-dev libfftw3-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev zlib1g-dev)
tests=(build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
       nlohmann-json3-dev python3-numpy python3-scipy python3-pil python3-pybind11
       python3-pytest python3-tqdm python3-venv python3-dev python3-wheel python3-distributed
       fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35 fonts-freefont-otf fonts-lyx fonts-noto-mono
       fonts-crosextra-carlito fonts-crosextra-caladea fonts-linuxlibertine fonts-ebgaramond fonts-go
       fonts-sil-gentium fonts-cantarell fonts-open-sans fonts-lato)
cross=(g++-aarch64-linux-gnu qemu-user)
case "$kind" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${tests[@]}") ;;
  cross) packages=("${cross[@]}") ;;
  *) echo "usage: scripts/setup.sh demo|test|cross" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root: run this script as root (e.g. su -c 'bash scripts/setup.sh $kind')," >&2
    echo "or install sudo (as root: apt-get install -y sudo) and run it again." >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
