#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# oneTBB is optional: with find_package(TBB) turned off (as on a machine
# without libtbb-dev), the configure says in one line what it leaves out and
# why, and the rest of the library, its tests and its benchmarks build and
# pass, none of them reaching for <pr/parallel.hpp>.
source "$(dirname "$0")/common.sh"
need build-essential cmake ninja-build libgtest-dev libbenchmark-dev

DIR=build-no-tbb
rm -rf "$DIR"
cmake -S . -B "$DIR" -G Ninja -DPRTREE_BUILD_TESTS=ON -DPRTREE_BUILD_BENCH=ON -DPRTREE_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON >"$DIR.log" 2>&1 ||
    { cat "$DIR.log"; echo "configure without TBB failed" >&2; exit 1; }
grep -F "prtree: not building prtree::parallel (pr/parallel.hpp, its tests and benchmark): CMAKE_DISABLE_FIND_PACKAGE_TBB is set" "$DIR.log" ||
    { cat "$DIR.log"; echo "no note about leaving out the parallel operations" >&2; exit 1; }
cmake --build "$DIR" -j "$JOBS"
[ ! -e "$DIR/tests/test_parallel" ] && [ ! -e "$DIR/bench/bench_parallel" ] ||
    { echo "the parallel tests or benchmark were built without TBB" >&2; exit 1; }
ctest --test-dir "$DIR" -j "$JOBS" --output-on-failure
rm -rf "$DIR" "$DIR.log"
echo "-- without TBB: passed"
