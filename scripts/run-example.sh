#!/usr/bin/env bash
# Builds and installs the library into build/prefix, then builds the example
# program against the installed package (find_package) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=${ORVMATRIX_JOBS:-$(nproc)}  # parallel build and test jobs
prefix="$PWD/build/prefix"

cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DORVMATRIX_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/package -j "$jobs"
cmake --install build/package

cmake -S examples -B build/example -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
cmake --build build/example -j "$jobs"
build/example/orvmatrix_example
