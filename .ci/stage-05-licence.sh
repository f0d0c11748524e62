#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Every tracked source file names its licence on its first line (its second
# after a #! line): C/C++ sources and headers, CMake files and templates,
# shell and Python scripts, the linker version script. Fails listing the
# files that lack it; with --fix, adds the line to them instead, in the
# comment syntax of each file (C99 /* */ in .c and .h files, which C
# programs include).
#
#   bash .ci/stage-05-licence.sh [--fix]
source "$(dirname "$0")/common.sh"

fix=0
[ "${1:-}" = --fix ] && fix=1

command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "the licence check needs a git checkout (it reads the tracked files)" >&2; exit 1; }

ID="SPDX-License-Identifier: MIT"

# The licence line for a file, or nothing when the file is not a source file.
line_for() {  # path
    local f="$1" first
    case "$f" in
        *.c | *.h | *.map)                  echo "/* $ID */"; return ;;
        *.cpp | *.hpp | *.cc | *.cxx | *.hh) echo "// $ID"; return ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.in | *.sh | *.py | *.bash)
                                            echo "# $ID"; return ;;
    esac
    # Scripts without an extension (.ci/run, bench/run, ...).
    IFS= read -r first <"$f" || true
    case "$first" in '#!'*) echo "# $ID" ;; esac
}

has_line() {  # path
    head -n 2 "$1" | grep -qF "$ID"
}

missing=()
while IFS= read -r -d '' f; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    want="$(line_for "$f")"
    [ -n "$want" ] || continue
    has_line "$f" && continue
    if [ "$fix" -eq 0 ]; then
        missing+=("$f")
        continue
    fi
    tmp="$(mktemp)"
    IFS= read -r first <"$f" || true
    if [[ $first == '#!'* ]]; then
        { printf '%s\n%s\n' "$first" "$want"; tail -n +2 "$f"; } >"$tmp"
    else
        { printf '%s\n' "$want"; cat "$f"; } >"$tmp"
    fi
    # Keep the file's mode (scripts stay executable).
    cat "$tmp" >"$f"
    rm -f "$tmp"
    echo "added: $f"
done < <(git ls-files -z)

if [ ${#missing[@]} -gt 0 ]; then
    echo "these files lack an '$ID' line at the top:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "add it as the first line (the second after #!), or run: bash .ci/stage-05-licence.sh --fix" >&2
    exit 1
fi
[ "$fix" -eq 1 ] || echo "licence lines: every tracked source file has one"
