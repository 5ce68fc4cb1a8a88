#!/usr/bin/env bash
# Checks the layering of the includes, builds Kavra and runs every test: the full build (warnings
# as errors, GUI tests offscreen), then the core and console without Qt under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the run-engine tests under ThreadSanitizer, kavra built with MPI
# against one process, and a short run of every fuzz target (scripts/fuzz.sh), which fails on any
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package fuzz
jobs=$(nproc)

echo "== clang-format"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then clang-format --dry-run --Werror $files; fi

echo "== layering (includes point down the layers, no cycles)"
python3 scripts/check-layers.py

echo "== build (Qt, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

echo "== build without Qt, AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRA_WITH_QT=OFF -DKAVRA_SANITIZE=ON \
      -DKAVRA_WERROR=ON -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
   UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs")
echo "== run engine without Qt, ThreadSanitizer (multi-worker runs, pauses and terminations)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRA_WITH_QT=OFF -DKAVRA_TSAN=ON \
      -DKAVRA_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target kavra_document_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --output-on-failure -j "$jobs" -L document -R 'RunEngineTest|PathScoringTest|ModelCopyTest')
if command -v mpirun >/dev/null && command -v mpicxx >/dev/null; then
  echo "== kavra with MPI (no Qt): runs over 2 and 3 processes equal one process"
  cmake -S . -B build-mpi -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRA_WITH_QT=OFF -DKAVRA_WITH_MPI=ON \
        -DKAVRA_WERROR=ON >/dev/null
  cmake --build build-mpi -j "$jobs" --target kavra
  (cd build-mpi && ctest --output-on-failure -L mpi)
else
  echo "== no MPI installed (libopenmpi-dev openmpi-bin): the MPI build is left out"
fi
echo "== fuzz smoke: every file reader, 20 s each"
scripts/fuzz.sh 20
echo "== all tests passed"
