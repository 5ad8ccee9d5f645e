#!/usr/bin/env bash
# Builds and runs every test: the release build against single-threaded
# OpenBLAS, the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# release build against reference LAPACK and BLAS, and the release test binary
# under valgrind.  Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

run_preset() {
  local preset=$1
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
  # The implementation the test run really loaded, as the test binary reports it.
  grep -h '\[ backend  \]' "build/$preset/Testing/Temporary/LastTest.log" || true
}

run_preset ci-release
run_preset ci-sanitize
run_preset ci-release-reference

echo "=== valgrind (ci-release) ==="
# The test binary counts and fails its own array allocations; keep valgrind
# from replacing them so that those tests run under it too.
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --soname-synonyms=somalloc=nouserintercepts \
  build/ci-release/tests/orvmatrix_tests
echo "All tests passed."
