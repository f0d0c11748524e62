#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: install the library (static, then shared) into a temporary
# prefix and build the consumer projects under .ci/consumers against the
# installed copy, the way a user would: a C program through pkg-config with
# the README's cc command line, a C++ program through find_package, each run
# from that non-system prefix. Then the same C++ program through
# add_subdirectory and FetchContent (leaving the parent's build type alone),
# clang++ at its default standard, the export list of the shared library,
# and the API reference.
source "$(dirname "$0")/common.sh"
need build-essential cmake pkg-config binutils doxygen clang libtbb-dev

SRC="$PWD"
BUILD="${PRTREE_PACKAGE_BUILD_DIR:-$SRC/build-pkg/ci}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
rm -rf "$BUILD"
mkdir -p "$BUILD"

# The one place the version is set.
VERSION="$(sed -n 's/^#define PRTREE_VERSION_STRING "\(.*\)"$/\1/p' include/pr_tree.h)"
[ -n "$VERSION" ] || { echo "no PRTREE_VERSION_STRING in include/pr_tree.h"; exit 1; }
echo "prtree $VERSION"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A program linked to the shared library must load the prefix's copy.
loads_from() {  # program prefix
    if ldd "$1" | grep -q 'libprtree\.so'; then
        ldd "$1" | grep 'libprtree\.so' | grep -qF " $2/" \
            || fail "$1 does not load libprtree from $2: $(ldd "$1" | grep libprtree)"
    fi
}

# Builds and runs the C consumer with nothing but cc and pkg-config, as the
# README says: with the rpath flag, and without it through LD_LIBRARY_PATH.
c_consumer() {  # prefix out-dir
    local prefix="$1" out="$2" pcdir libdir
    pcdir="$(dirname "$(find "$prefix" -name prtree.pc | head -n1)")"
    export PKG_CONFIG_PATH="$pcdir"
    [ "$(pkg-config --modversion prtree)" = "$VERSION" ] \
        || fail "pkg-config --modversion prtree is not $VERSION"
    libdir="$(pkg-config --variable=libdir prtree)"
    # Include paths and the shared-library define, nothing for the compiler
    # at large: the flags serve C and C++ alike (C++17 is the C++ code's own
    # business, which the headers say when it is missing).
    local flag
    for flag in $(pkg-config --cflags prtree); do
        case "$flag" in -I* | -DPRTREE_SHARED) ;; *) fail "pkg-config --cflags prtree has '$flag'" ;; esac
    done
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$out/c_consumer" \
        .ci/consumers/c-pkgconfig/main.c \
        $(pkg-config --cflags --libs prtree) -Wl,-rpath,"$(pkg-config --variable=libdir prtree)"
    env -u LD_LIBRARY_PATH "$out/c_consumer" "$VERSION"
    loads_from "$out/c_consumer" "$prefix"
    # shellcheck disable=SC2046
    cc -std=c99 -o "$out/c_consumer_plain" .ci/consumers/c-pkgconfig/main.c \
        $(pkg-config --cflags --libs prtree)
    LD_LIBRARY_PATH="$libdir" "$out/c_consumer_plain" "$VERSION" >/dev/null
    unset PKG_CONFIG_PATH
}

# Configures, builds and runs the C++ consumer, and the one of
# prtree::parallel (oneTBB is installed above, so it must be there); extra
# arguments go to cmake.
cpp_consumer() {  # build-dir cmake-args...
    local dir="$1"; shift
    cmake -S .ci/consumers/cpp-cmake -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DPRTREE_WANT_PARALLEL=ON "$@" >"$dir.log" \
        || { cat "$dir.log"; fail "configuring the C++ consumer ($*)"; }
    cmake --build "$dir" -j "$JOBS" >>"$dir.log" \
        || { cat "$dir.log"; fail "building the C++ consumer ($*)"; }
    env -u LD_LIBRARY_PATH "$dir/consumer" "$VERSION"
    env -u LD_LIBRARY_PATH "$dir/consumer_parallel"
}

for kind in static shared; do
    echo "-- $kind library"
    shared=OFF; [ "$kind" = shared ] && shared=ON
    prefix="$WORK/prefix-$kind"
    cmake -S . -B "$BUILD/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
        -DPRTREE_BUILD_TESTS=OFF -DPRTREE_BUILD_BENCH=OFF -DPRTREE_BUILD_EXAMPLES=OFF \
        -DPRTREE_BUILD_DOC_EXAMPLES=OFF >/dev/null
    cmake --build "$BUILD/$kind" -j "$JOBS" >/dev/null
    cmake --install "$BUILD/$kind" --prefix "$prefix" >/dev/null

    # What the install must hold (libdir may be lib or lib/<multiarch>).
    libdir="$(dirname "$(find "$prefix" -name prtree.pc | head -n1)")"
    libdir="${libdir%/pkgconfig}"
    # Every public header of the source include/ lands in include/prtree/,
    # and none at the top of include/, where a name like dict.h could clash.
    expect=()
    while IFS= read -r h; do
        expect+=("include/prtree/${h#include/}")
        [ ! -e "$prefix/$h" ] || fail "$kind install puts $h at the top of include/"
    done < <(find include -type f \( -name '*.h' -o -name '*.hpp' \) | sort)
    [ -e tools/CMakeLists.txt ] && expect+=(bin/prtree)
    expect+=(share/doc/prtree/LICENSE)
    for f in "${expect[@]}"; do
        [ -e "$prefix/$f" ] || fail "$kind install lacks $f"
    done
    for f in cmake/prtree/prtreeConfig.cmake cmake/prtree/prtreeConfigVersion.cmake \
             cmake/prtree/prtreeParallelTargets.cmake pkgconfig/prtree.pc; do
        [ -e "$libdir/$f" ] || fail "$kind install lacks ${libdir#"$prefix"/}/$f"
    done

    if [ "$kind" = static ]; then
        [ -e "$libdir/libprtree.a" ] || fail "no libprtree.a"
        # A C link of the C++-implemented archive needs the C++ runtime
        # without --static.
        PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --libs prtree | grep -Eq -- '-l(stdc\+\+|c\+\+)' \
            || fail "pkg-config --libs prtree does not name the C++ runtime"
    else
        so="$(readlink -f "$libdir/libprtree.so")"
        soname="$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
        [ -n "$soname" ] && [ -e "$libdir/$soname" ] || fail "SONAME '$soname' not installed"
        case "$soname" in libprtree.so.[0-9]*) ;; *) fail "unversioned SONAME '$soname'" ;; esac
        echo "SONAME $soname"
        # Only the public names may be exported.
        leaks="$(nm -D --defined-only "$so" | awk '{print $NF}' \
                 | grep -Ev '^(pr_|dict_)|^_dict_malloc$|^_dict_free$' || true)"
        [ -z "$leaks" ] || fail "libprtree.so exports private symbols:"$'\n'"$leaks"
        echo "exports: $(nm -D --defined-only "$so" | wc -l) public symbols, nothing else"
        # The installed program finds the library without LD_LIBRARY_PATH.
        if [ -e "$prefix/bin/prtree" ]; then
            "$prefix/bin/prtree" --version >/dev/null </dev/null \
                || fail "installed prtree does not run against the installed library"
        fi
    fi

    c_consumer "$prefix" "$WORK"
    cpp_consumer "$BUILD/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DPRTREE_WANT_VERSION="$VERSION"
    loads_from "$BUILD/consumer-$kind/consumer" "$prefix"
    # The consumer sets no C++ standard: clang++ 14 defaults to C++14, and
    # the imported target must raise it to C++17.
    cpp_consumer "$BUILD/consumer-$kind-clang" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_COMPILER=clang++
    grep -q -- '-std=[a-z+]*17' "$BUILD/consumer-$kind-clang/CMakeFiles/consumer.dir/flags.make" \
        || fail "prtree::prtree does not bring C++17 to a clang++ consumer"

    if [ "$kind" = static ]; then
        # The guide's C example, built the way the guide says.
        # shellcheck disable=SC2046
        cc -o "$WORK/inventory" docs/examples/inventory.c \
            $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs prtree)
        "$WORK/inventory" | diff -u docs/examples/inventory.out - \
            || fail "docs/examples/inventory.c output differs from inventory.out"

        # An install can be moved: both package files find their prefix
        # from their own place.
        mv "$prefix" "$WORK/moved"
        c_consumer "$WORK/moved" "$WORK"
        cpp_consumer "$BUILD/consumer-moved" -DCMAKE_PREFIX_PATH="$WORK/moved"
        mv "$WORK/moved" "$prefix"

        # The package version file refuses an incompatible request.
        major="${VERSION%%.*}"
        if cmake -S .ci/consumers/cpp-cmake -B "$BUILD/consumer-badver" \
               -DCMAKE_PREFIX_PATH="$prefix" -DPRTREE_WANT_VERSION="$((major + 1)).0" \
               >/dev/null 2>&1; then
            fail "find_package(prtree $((major + 1)).0) accepted version $VERSION"
        fi
    fi
done

echo "-- the README's install recipe, as written, into a scratch home"
recipe=$(awk '/^## Installing and linking/ {q = 1} q && /^```sh/ {b = 1; next} b && /^```/ {exit} b' README.md)
[ -n "$recipe" ] || fail "no install recipe under the README's 'Installing and linking'"
dir=$(sed -n 's/^cmake -S \. -B \([^ ]*\) .*/\1/p' <<<"$recipe" | head -n1)
[ -n "$dir" ] && [ "$dir" != build ] || fail "the install recipe does not use a build directory of its own"
rm -rf "$dir"
HOME="$WORK/home" bash -euo pipefail -c "$recipe" >/dev/null
[ ! -e "$dir/tests" ] && [ ! -e "$dir/bench" ] || fail "the install recipe builds the tests or benchmarks"
[ -x "$WORK/home/.local/bin/prtree" ] && [ -n "$(find "$WORK/home/.local" -name prtree.pc)" ] ||
    fail "the install recipe did not install the library and the command"
rm -rf "$dir"

echo "-- add_subdirectory and FetchContent"
cpp_consumer "$BUILD/consumer-subdirectory" -DPRTREE_CONSUME=subdirectory -DPRTREE_SOURCE_DIR="$SRC"
cpp_consumer "$BUILD/consumer-fetchcontent" -DPRTREE_CONSUME=fetchcontent -DPRTREE_SOURCE_DIR="$SRC"
# A parent that chose no build type keeps none (prtree's default is for its
# own builds: forced into the parent's cache it would define NDEBUG there).
for way in subdirectory fetchcontent; do
    dir="$BUILD/consumer-$way-notype"
    cpp_consumer "$dir" -DPRTREE_CONSUME=$way -DPRTREE_SOURCE_DIR="$SRC" -DCMAKE_BUILD_TYPE=
    grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$dir/CMakeCache.txt" \
        || fail "$way: prtree set the parent's build type: $(grep '^CMAKE_BUILD_TYPE:' "$dir/CMakeCache.txt")"
done

echo "-- API reference"
cmake --build "$BUILD/static" --target docs >/dev/null
[ -s "$BUILD/static/docs/html/index.html" ] || fail "no docs/html/index.html"
# Every public declaration of the C headers, of the public C++ headers, and
# of the detail headers the containers inherit their members from carries a
# doc comment.
if grep -E '(dict\.h|pr_tree\.h|pr_link\.h|pr_link_struct\.h|guide\.md|/pr/[a-z_]+\.hpp|/detail/(ordered_core|tree|tree_iterator|node_handle)\.hpp):' \
        "$BUILD/static/docs/warnings.log"; then
    fail "doxygen warnings on the C or C++ headers or the guide"
fi
echo "API reference: $BUILD/static/docs/html/index.html"

echo "-- packaging passed"
