#!/usr/bin/env bash
# Checks the library as other projects take it up, using an already built
# build tree (default build/ci-release):
#  - installed into one prefix and then copied elsewhere, its pkg-config file
#    names the copy, and a program compiled and linked through pkg-config
#    alone runs against the copy;
#  - the same through find_package from the copy;
#  - added with add_subdirectory to a project without GoogleTest or Google
#    Benchmark, it builds the library alone and the program runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci-release}
work="$PWD/build/packaging"
rm -rf "$work"
mkdir -p "$work"

echo "--- install, copy, pkg-config"
cmake --install "$build" --prefix "$work/installed" >/dev/null
cp -a "$work/installed" "$work/copied"
rm -rf "$work/installed"    # nothing may still point at the first prefix

pcdir=$(dirname "$(find "$work/copied" -name orvmatrix.pc -print -quit)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs orvmatrix)
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir orvmatrix)
echo "pkg-config: $flags"
case "$flags" in
  *"$work/installed"*) echo "orvmatrix.pc still names the first prefix" >&2; exit 1 ;;
esac
# shellcheck disable=SC2086  # the flags are meant to split into words
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror tests/consumers/consumer.cpp -o "$work/consumer-pkgconfig" \
  $flags -Wl,-rpath,"$libdir"
"$work/consumer-pkgconfig"

echo "--- find_package from the copy"
cmake -S examples -B "$work/example" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/copied" >/dev/null
cmake --build "$work/example" -j "${ORVMATRIX_JOBS:-$(nproc)}" >/dev/null
"$work/example/orvmatrix_example" >/dev/null
echo "example: ran"

echo "--- add_subdirectory without GoogleTest or Google Benchmark"
cmake -S tests/consumers/subproject -B "$work/subproject" -DCMAKE_BUILD_TYPE=Release \
  -DORVMATRIX_SOURCE_DIR="$PWD" >/dev/null
cmake --build "$work/subproject" -j "${ORVMATRIX_JOBS:-$(nproc)}" >/dev/null
"$work/subproject/consumer"
echo "Packaging checks passed."
