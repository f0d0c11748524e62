#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reliability stage: the thread test under ThreadSanitizer, the suite under
# clang's sanitizers, every test executable under valgrind memcheck, and
# fuzzing: two minutes of the C tree, half a minute each of the intrusive
# set and pr::map. Run from the repository root; uses its own build
# directories.
source "$(dirname "$0")/common.sh"
need build-essential cmake ninja-build libgtest-dev clang libclang-rt-14-dev valgrind

FUZZ_SECONDS="${PRTREE_FUZZ_SECONDS:-120}"
COMMON=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DPRTREE_BUILD_BENCH=OFF -DPRTREE_BUILD_EXAMPLES=OFF -DPRTREE_BUILD_TOOLS=OFF)

echo "-- ThreadSanitizer: separate trees on separate threads"
cmake -S . -B build-rel-tsan "${COMMON[@]}" \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-rel-tsan -j "$JOBS" --target test_threads
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./build-rel-tsan/tests/test_threads

echo "-- the suite under clang's AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-rel-clang-san "${COMMON[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPRTREE_BUILD_TOOLS=ON -DPRTREE_SANITIZE=ON -DPRTREE_WERROR=ON >/dev/null
cmake --build build-rel-clang-san -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-rel-clang-san -j "$JOBS" --output-on-failure

echo "-- valgrind memcheck over the test executables (GCC -O3, warnings as errors)"
# Release optimizes harder than the other builds, and some of GCC's flow
# warnings (-Wmaybe-uninitialized) only show there; -g keeps valgrind's
# reports readable.
cmake -S . -B build-rel-valgrind "${COMMON[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g -DPRTREE_WERROR=ON >/dev/null
cmake --build build-rel-valgrind -j "$JOBS"
logs=build-rel-valgrind/valgrind-logs
rm -rf "$logs"
mkdir -p "$logs"
# Death tests fork and abort, which memcheck reports as leaks: skipped here.
# PRTREE_QUICK shortens the long randomized runs.
find build-rel-valgrind/tests -maxdepth 1 -type f -name 'test_*' -perm -u+x -print0 |
    sort -z |
    xargs -0 -P "$JOBS" -I{} sh -c '
        log="$1/$(basename "$2").log"
        if PRTREE_QUICK=1 valgrind -q --error-exitcode=1 --leak-check=full \
               --errors-for-leak-kinds=definite,indirect \
               "$2" --gtest_filter=-*Death* >"$log" 2>&1; then
            echo "ok   $(basename "$2")"
        else
            echo "FAIL $(basename "$2")"; cat "$log"; exit 1
        fi' sh "$logs" {}

echo "-- libFuzzer, ${FUZZ_SECONDS} s"
cmake -S . -B build-rel-fuzz "${COMMON[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPRTREE_BUILD_FUZZ=ON -DPRTREE_BUILD_TESTS=OFF >/dev/null
cmake --build build-rel-fuzz -j "$JOBS" --target fuzz_pr_tree
corpus=build-rel-fuzz/corpus
mkdir -p "$corpus"
# New inputs go to the build's corpus; the committed seeds are read only.
# Any crash, leak, sanitizer report or model disagreement ends the run with
# a non-zero status and leaves the input in build-rel-fuzz/.
./build-rel-fuzz/fuzz/fuzz_pr_tree -max_total_time="$FUZZ_SECONDS" -max_len=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix=build-rel-fuzz/ "$corpus" fuzz/corpus

echo "-- libFuzzer, intrusive set, ${PRTREE_FUZZ_INTRUSIVE_SECONDS:-30} s"
cmake --build build-rel-fuzz -j "$JOBS" --target fuzz_intrusive
mkdir -p build-rel-fuzz/corpus_intrusive
./build-rel-fuzz/fuzz/fuzz_intrusive -max_total_time="${PRTREE_FUZZ_INTRUSIVE_SECONDS:-30}" \
    -max_len=2048 -timeout=30 -print_final_stats=1 -artifact_prefix=build-rel-fuzz/ \
    build-rel-fuzz/corpus_intrusive fuzz/corpus_intrusive

echo "-- libFuzzer, pr::map, ${PRTREE_FUZZ_MAP_SECONDS:-30} s"
cmake --build build-rel-fuzz -j "$JOBS" --target fuzz_map
mkdir -p build-rel-fuzz/corpus_map
./build-rel-fuzz/fuzz/fuzz_map -max_total_time="${PRTREE_FUZZ_MAP_SECONDS:-30}" \
    -max_len=2048 -timeout=30 -print_final_stats=1 -artifact_prefix=build-rel-fuzz/ \
    build-rel-fuzz/corpus_map fuzz/corpus_map

echo "-- libFuzzer, pr::multimap, ${PRTREE_FUZZ_MULTIMAP_SECONDS:-30} s"
cmake --build build-rel-fuzz -j "$JOBS" --target fuzz_multimap
mkdir -p build-rel-fuzz/corpus_multimap
./build-rel-fuzz/fuzz/fuzz_multimap -max_total_time="${PRTREE_FUZZ_MULTIMAP_SECONDS:-30}" \
    -max_len=2048 -timeout=30 -print_final_stats=1 -artifact_prefix=build-rel-fuzz/ \
    build-rel-fuzz/corpus_multimap fuzz/corpus_multimap

echo "-- reliability stage passed"
