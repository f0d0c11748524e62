#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the docs show what the prtree command prints.
#
#   check-docs.sh PROGRAM ROOT [FILE ...]
#
# FILEs are markdown pages relative to ROOT (default: README.md and
# docs/*.md). Inside a fenced block, a line `$ COMMAND` whose command is
# prtree (or a pipeline into it) is run from ROOT with PROGRAM as prtree,
# and the lines after it, up to the next `$ ` line or the end of the block,
# must be its standard output followed by its standard error. A last line
# `...` stands for the rest of the output: then the lines above it need only
# begin the output. The exit status is not compared; the page says it.
set -u
export LC_ALL=C

PROG=$1
ROOT=$2
shift 2
cd "$ROOT" || exit 2
if [[ $# -eq 0 ]]; then
    set -- README.md docs/*.md
fi
BIN=$(mktemp -d)
trap 'rm -rf "$BIN"' EXIT
ln -s "$PROG" "$BIN/prtree"

failures=0
examples=0

# Runs the example in $cmd (started on line $at of $page) and compares its
# output with the lines collected in $want.
check() {
    local got
    examples=$((examples + 1))
    got=$(PATH="$BIN:$PATH" bash -c "$cmd" 2>"$BIN/err" </dev/null; cat "$BIN/err"; echo .)
    got=${got%.}
    local expect
    expect=$(printf '%s' "$want")
    if [[ $expect == *$'\n...' || $expect == '...' ]]; then
        expect=${expect%...}
        [[ $got == "$expect"* ]] && return
    elif [[ $got == "$want" ]]; then
        return
    fi
    failures=$((failures + 1))
    echo "FAIL: $page:$at: \$ $cmd" >&2
    diff -u --label "$page" --label "prtree output" <(printf '%s' "$want") <(printf '%s' "$got") >&2
}

for page in "$@"; do
    in_block=0
    cmd=""
    n=0
    while IFS= read -r line || [[ -n $line ]]; do
        n=$((n + 1))
        if [[ $line == '```'* ]]; then
            [[ -n $cmd ]] && check
            cmd=""
            in_block=$((1 - in_block))
            continue
        fi
        ((in_block)) || continue
        if [[ $line == '$ '* ]]; then
            [[ -n $cmd ]] && check
            cmd=""
            if [[ $line =~ ^'$ '(.*'| ')?prtree( |$) ]]; then
                cmd=${line#'$ '}
                at=$n
                want=""
            fi
        elif [[ -n $cmd ]]; then
            want+="$line"$'\n'
        fi
    done <"$page"
done

if [[ $examples -eq 0 ]]; then
    echo "FAIL: no prtree example found in $*" >&2
    exit 1
fi
if [[ $failures -ne 0 ]]; then
    echo "$failures of $examples prtree examples in the docs differ from the program's output" >&2
    exit 1
fi
echo "$examples prtree examples in the docs match the program's output"
