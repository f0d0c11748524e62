#!/usr/bin/env bash
# Builds the C examples (and the C99 header check) in a build tree of their
# own, without the test suite, then runs them on the bundled text: plainly,
# through CTest, and under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO apt-get install -y -qq --no-install-recommends build-essential cmake valgrind >/dev/null

BUILD=build-examples
DATA=examples/data/orchard.txt

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRTREE_WERROR=ON \
    -DPRTREE_BUILD_TESTS=OFF -DPRTREE_BUILD_BENCH=OFF -DPRTREE_BUILD_TOOLS=OFF \
    -DPRTREE_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$BUILD" -j4 --target word_freq generic_dict c99_headers c99_link_header

WORD_FREQ="$BUILD/examples/word_freq"
GENERIC="$BUILD/examples/generic_dict"
C99="$BUILD/examples/c99_headers"
C99_LINK="$BUILD/examples/c99_link_header"

echo "-- word_freq on $DATA"
"$WORD_FREQ" -n 5 -p or "$DATA"

echo "-- word_freq reading standard input gives the same result"
diff <("$WORD_FREQ" -n 5 "$DATA") <("$WORD_FREQ" -n 5 < "$DATA")

echo "-- generic_dict"
"$GENERIC"

echo "-- c99_headers"
"$C99"
"$C99_LINK"

echo "-- the same through CTest"
ctest --test-dir "$BUILD/examples" --output-on-failure

echo "-- under valgrind memcheck"
VG=(valgrind --quiet --error-exitcode=1 --leak-check=full)
"${VG[@]}" "$WORD_FREQ" -n 5 -p or "$DATA" >/dev/null
"${VG[@]}" "$WORD_FREQ" -n 5 < "$DATA" >/dev/null
"${VG[@]}" "$GENERIC" >/dev/null
"${VG[@]}" "$C99" >/dev/null
"${VG[@]}" "$C99_LINK" >/dev/null
echo "examples: all passed under valgrind"
