#!/usr/bin/env bash
# Builds and runs every test, warnings as errors:
#  - release against threaded OpenBLAS (built with g++, then with clang++),
#  - AddressSanitizer + UndefinedBehaviorSanitizer,
#  - release against reference LAPACK and BLAS,
#  - ThreadSanitizer against reference LAPACK and BLAS,
#  - the release test binary under valgrind,
#  - the packaging: a copied install through pkg-config and find_package, and
#    the source tree as a subproject.
# Each ctest run holds every test as an entry of its own, with one OpenBLAS
# thread, plus the concurrency tests once more with OpenBLAS's default thread
# count.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=${ORVMATRIX_JOBS:-$(nproc)}  # parallel build and test jobs

step() {
  echo
  echo "=== $1 ($(date -u +%H:%M:%S), ${SECONDS}s so far) ==="
}

# The implementations the test runs really loaded, as the test binary reports
# them, with the number of test processes that reported each line.
show_backend() {
  grep -h '\[ backend  \]' "build/$1/Testing/Temporary/LastTest.log" | sort | uniq -c || true
}

run_preset() {
  local preset=$1
  shift
  step "$preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  "$@" ctest --preset "$preset" -j "$jobs"
  show_backend "$preset"
}

run_preset ci-release
run_preset ci-release-clang
run_preset ci-sanitize
run_preset ci-release-reference
# This ThreadSanitizer runtime cannot place its shadow memory when the kernel
# randomises addresses with more than 28 bits; there, randomisation is turned
# off for the run (the setting passes on to every test process).
tsan_launcher=()
if (( $(sysctl -n vm.mmap_rnd_bits 2>/dev/null || echo 28) > 28 )); then
  tsan_launcher=(setarch "$(uname -m)" -R)
fi
run_preset ci-tsan "${tsan_launcher[@]}"

step "valgrind (ci-release)"
# The test binary counts and fails its own array allocations; keep valgrind
# from replacing them so that those tests run under it too.  The concurrency
# tests run with few threads and rounds: valgrind runs one thread at a time.
OPENBLAS_NUM_THREADS=1 ORVMATRIX_TEST_THREADS=2 ORVMATRIX_TEST_ROUNDS=1 \
  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --soname-synonyms=somalloc=nouserintercepts \
  build/ci-release/tests/orvmatrix_tests

step "packaging (ci-release)"
scripts/check-packaging.sh build/ci-release

echo
echo "All tests passed in ${SECONDS}s."
