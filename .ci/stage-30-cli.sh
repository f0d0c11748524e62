#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The prtree command: its tests again with Graphviz present, so that the DOT
# output is rendered too, then an install into a scratch prefix.
source "$(dirname "$0")/common.sh"
need build-essential cmake graphviz

# The build of the README step; another directory may be named for a local run.
build=${PRTREE_BUILD_DIR:-build}
cmake -S . -B "$build" -DPRTREE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$JOBS" --target prtree_cli
ctest --test-dir "$build" -L cli --no-tests=error --output-on-failure

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/prtree" --version
"$prefix/bin/prtree" shape --dot 1..100 | dot -Tsvg >/dev/null
echo "prtree command: ok"
