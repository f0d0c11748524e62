#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's test command, exactly as a newcomer types it: configure,
# build and run the suite in ./build (which the command stage reuses).
source "$(dirname "$0")/common.sh"
need build-essential cmake libgtest-dev

# The step below must stay the second command of the README's quick start,
# character for character.
readme_test=$(awk '/^## Quick start/ {q = 1} q && /^```sh/ {b = 1; next} b && /^```/ {exit} b' README.md | sed -n 2p)
[ -n "$readme_test" ] && grep -qxF -- "$readme_test" "$0" ||
    { echo "the README's test command is not the one $0 runs: $readme_test" >&2; exit 1; }
cmake -S . -B build -DPRTREE_BUILD_TESTS=ON && cmake --build build --parallel 4 && ctest --test-dir build -j4 --output-on-failure
# set -e does not stop at a command that fails before the last one of an &&
# list (a failed build would skip the tests and go on), so check the list.
[ $? -eq 0 ] || { echo "the README test command failed" >&2; exit 1; }
