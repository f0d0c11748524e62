#!/usr/bin/env bash
# The prtree command: its tests again with Graphviz present, so that the DOT
# output is rendered too, then an install into a scratch prefix.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO apt-get install -y -qq --no-install-recommends graphviz >/dev/null

# The build of the README step; another directory may be named for a local run.
build=${PRTREE_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j4 --target prtree_cli
ctest --test-dir "$build" -L cli --output-on-failure

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/prtree" --version
"$prefix/bin/prtree" shape --dot 1..100 | dot -Tsvg >/dev/null
echo "prtree command: ok"
