#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks: build every program and run each once, briefly, at the smallest
# n, so that they keep compiling and running. No timing is checked here; the
# real runs are made by bench/run. Boost and Abseil are not installed for
# this: peers whose packages are missing are skipped by the programs. The C
# peers (libbsd's <sys/tree.h>, GLib) are small and are installed, so that
# their adapters keep compiling.
source "$(dirname "$0")/common.sh"
need build-essential cmake libbenchmark-dev libbsd-dev libglib2.0-dev python3 libtbb-dev

GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
cmake -S . -B build-ci-bench "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DPRTREE_BUILD_TESTS=OFF -DPRTREE_BUILD_EXAMPLES=OFF -DPRTREE_BUILD_TOOLS=OFF \
    -DPRTREE_BUILD_BENCH=ON -DPRTREE_WERROR=ON >/dev/null
cmake --build build-ci-bench -j "$JOBS" --target prtree_bench

export PRTREE_BENCH_SIZES=1000
ran=0
for exe in build-ci-bench/bench/bench_*; do
    [ -x "$exe" ] || continue
    prog=$(basename "$exe")
    echo "-- $prog"
    case "$prog" in
        # The programs that measure in rounds, through to the page: the
        # control rows must be there, whatever they show on this machine.
        bench_c_api | bench_map)
            "$exe" --rounds=2 --benchmark_min_time=0.001 \
                --rounds_out="build-ci-bench/$prog.json" >/dev/null
            grep -q ' (copy)"' "build-ci-bench/$prog.json" ||
                { echo "$prog: no control row" >&2; exit 1; } ;;
        *) "$exe" --benchmark_min_time=0.001 --benchmark_filter='/1000$|/1000/' >/dev/null ;;
    esac
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "no benchmark program was built" >&2; exit 1; }
# The page's noise gate and the targets, on made-up results.
python3 bench/test_report.py
python3 bench/test_targets.py
python3 bench/report.py --draft --out build-ci-bench/benchmarks.md --svg-dir build-ci-bench \
    build-ci-bench/bench_c_api.json build-ci-bench/bench_map.json
grep -q '^## Controls' build-ci-bench/benchmarks.md ||
    { echo "report.py wrote no Controls section" >&2; exit 1; }
grep -q '^## Targets' build-ci-bench/benchmarks.md ||
    { echo "report.py wrote no Targets section" >&2; exit 1; }
echo "benchmark smoke run: $ran programs"
