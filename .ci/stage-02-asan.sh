#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a Debug build (the core's debug-only
# assertions on).
source "$(dirname "$0")/common.sh"
need build-essential cmake ninja-build libgtest-dev

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DPRTREE_WERROR=ON -DPRTREE_SANITIZE=ON -DPRTREE_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$JOBS" --output-on-failure
