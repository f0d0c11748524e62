#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A first contact without GoogleTest: the README's demo command configures
# and runs, and asking for the tests says what is missing. Then the C
# examples (and the C99 header check) in a build tree of their own, run on
# the bundled text: plainly, through CTest, and under valgrind memcheck.
source "$(dirname "$0")/common.sh"
need build-essential cmake valgrind

echo "-- without GoogleTest: the tests are left out with a note"
NOGTEST=build-no-gtest
rm -rf "$NOGTEST"
cmake -S . -B "$NOGTEST" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$NOGTEST.log" 2>&1 ||
    { cat "$NOGTEST.log"; echo "configure without GoogleTest failed" >&2; exit 1; }
grep -F "prtree: not building the test suite: GoogleTest was not found; install libgtest-dev" "$NOGTEST.log" ||
    { cat "$NOGTEST.log"; echo "no note about the missing GoogleTest" >&2; exit 1; }
cmake --build "$NOGTEST" -j "$JOBS" >/dev/null
"$NOGTEST/tools/prtree" shape 1..31 >/dev/null
"$NOGTEST/examples/word_freq" examples/data/orchard.txt >/dev/null

echo "-- without GoogleTest: -DPRTREE_BUILD_TESTS=ON stops the configure with the same note"
if cmake -S . -B "$NOGTEST-on" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DPRTREE_BUILD_TESTS=ON \
       >"$NOGTEST-on.log" 2>&1; then
    echo "configure with -DPRTREE_BUILD_TESTS=ON succeeded without GoogleTest" >&2
    exit 1
fi
tr -s ' \n' ' ' <"$NOGTEST-on.log" |
    grep -oF "GoogleTest was not found; install libgtest-dev (apt-get install libgtest-dev), or configure with -DPRTREE_BUILD_TESTS=OFF" ||
    { cat "$NOGTEST-on.log"; echo "the configure error does not name libgtest-dev" >&2; exit 1; }
rm -rf "$NOGTEST" "$NOGTEST-on" "$NOGTEST.log" "$NOGTEST-on.log"

BUILD=build-examples
DATA=examples/data/orchard.txt

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRTREE_WERROR=ON \
    -DPRTREE_BUILD_TESTS=OFF -DPRTREE_BUILD_BENCH=OFF -DPRTREE_BUILD_TOOLS=OFF \
    -DPRTREE_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target word_freq generic_dict c99_headers c99_link_header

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
