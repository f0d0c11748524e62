#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests of the prtree command's output, exit codes and error messages.
#
#   run.sh PROGRAM GROUP [VERSION]
#
# GROUP is shape, errors or words. VERSION, when given, is what
# `prtree --version` must print after "prtree ". Needs bash and coreutils;
# the DOT output is also rendered when Graphviz `dot` is installed.
set -u
export LC_ALL=C

PROG=$1
GROUP=$2
VERSION=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the program; leaves stdout in $TMP/out, stderr in $TMP/err, status in RC.
run() {
    "$PROG" "$@" >"$TMP/out" 2>"$TMP/err"
    RC=$?
}

# Checks that the last run succeeded with exactly the expected standard
# output (read from this function's standard input).
expect_stdout() {
    local what=$1
    cat >"$TMP/expected"
    if [[ $RC -ne 0 ]]; then
        fail "$what: exit status $RC, stderr: $(cat "$TMP/err")"
    elif ! diff -u "$TMP/expected" "$TMP/out" >"$TMP/diff"; then
        fail "$what: unexpected output"
        cat "$TMP/diff" >&2
    fi
}

# Reads an ASCII drawing (up to the first blank line) and writes it in the
# compact form 4(2(1,3),6(5,7)): leaves bare, '-' for a missing child.
compact() {
    local -a depth=() key=()
    local line d
    while IFS= read -r line && [[ -n $line ]]; do
        d=0
        while [[ ${line:0:4} == "|   " || ${line:0:4} == "    " ]]; do
            line=${line:4}
            d=$((d + 1))
        done
        if [[ ${line:0:4} == "|-- " || ${line:0:4} == '`-- ' ]]; then
            line=${line:4}
            d=$((d + 1))
        fi
        depth+=("$d")
        if [[ $line == "(empty tree)" ]]; then
            continue
        elif [[ $line == "(none)" ]]; then
            key+=("-")
        else
            key+=("${line% (w=*)}")
        fi
    done
    [[ ${#key[@]} -eq 0 ]] && return
    POS=0
    compact_node() {
        local d=${depth[POS]} k=${key[POS]} l
        POS=$((POS + 1))
        if [[ $k != "-" && $POS -lt ${#key[@]} && ${depth[POS]} -eq $((d + 1)) ]]; then
            compact_node
            l=$REPLY
            compact_node
            REPLY="$k($l,$REPLY)"
        else
            REPLY=$k
        fi
    }
    compact_node
    echo "$REPLY"
}

# ---------------------------------------------------------------------------
test_shape() {
    # Full text of the default drawing: the perfect tree of 1..7.
    run shape 1..7
    expect_stdout "shape 1..7" <<'EOF'
4 (w=8)
|-- 2 (w=4)
|   |-- 1 (w=2)
|   `-- 3 (w=2)
`-- 6 (w=4)
    |-- 5 (w=2)
    `-- 7 (w=2)

keys: 7
height: 2 (optimum 2, +0.0%)
minimum height: 2
internal path length: 10 (optimum 10, +0.0%)
EOF

    # A lone child keeps its side: 50 has only a right child.
    run shape 50 20 80 10 30 25
    expect_stdout "shape 50 20 80 10 30 25" <<'EOF'
30 (w=7)
|-- 20 (w=4)
|   |-- 10 (w=2)
|   `-- 25 (w=2)
`-- 50 (w=3)
    |-- (none)
    `-- 80 (w=2)

keys: 6
height: 2 (optimum 2, +0.0%)
minimum height: 1
internal path length: 8 (optimum 8, +0.0%)
EOF

    run shape --remove 1,2,3,5 1..7
    expect_stdout "statistics above the optimum" <<'EOF'
4 (w=4)
|-- (none)
`-- 6 (w=3)
    |-- (none)
    `-- 7 (w=2)

keys: 3
height: 2 (optimum 1, +100.0%)
minimum height: 0
internal path length: 3 (optimum 2, +50.0%)
EOF

    run shape </dev/null
    expect_stdout "empty input" <<'EOF'
(empty tree)

keys: 0
height: 0 (optimum 0, +0.0%)
minimum height: 0
internal path length: 0 (optimum 0, +0.0%)
EOF
    [[ ! -s $TMP/err ]] || fail "keys from a file or pipe are read without a note: $(cat "$TMP/err")"

    # Different keys never look alike: a key that is empty, starts with '"'
    # or holds a byte that cannot be shown is quoted whole, with C escapes
    # (a NUL does not cut it short); printable UTF-8 stays as it is.
    printf 'a\0b a\0c "q caf\xc3\xa9 \xff\x01' | "$PROG" shape >"$TMP/full" 2>"$TMP/err"
    RC=$?
    head -n 5 "$TMP/full" >"$TMP/out"
    expect_stdout "keys with bytes that cannot be shown" <<'EOF'
"a\x00b" (w=6)
|-- "\"q" (w=2)
`-- café (w=4)
    |-- "a\x00c" (w=2)
    `-- "\xff\x01" (w=2)
EOF
    printf 'a\0b a\0c' | "$PROG" shape --dot >"$TMP/out"
    grep -qF 'n0 [label="\"a\\x00b\"\nw=3"];' "$TMP/out" && grep -qF 'n1 [label="\"a\\x00c\"\nw=2"];' "$TMP/out" ||
        fail "DOT labels of keys holding a NUL: $(grep label "$TMP/out")"
    run shape --remove $'x\ty' 1
    grep -qF "key '\"x\\ty\"' is not in the tree" "$TMP/err" || fail "missing key with a tab: $(cat "$TMP/err")"

    # The empty key is a key like any other: stored, drawn as "", removed.
    run shape '' b a
    [[ $RC -eq 0 && $(compact <"$TMP/out") == 'a("",b)' ]] || fail "shape '' b a: $(cat "$TMP/out")"
    run shape --remove '' '' a
    [[ $RC -eq 0 && $(compact <"$TMP/out") == a && ! -s $TMP/err ]] ||
        fail "--remove '': $(cat "$TMP/out" "$TMP/err")"

    # Shapes, drawn compactly. Columns: expected shape | arguments.
    local shape args got
    while IFS='|' read -r shape args; do
        [[ -z $shape$args || $shape == \#* ]] && continue
        # shellcheck disable=SC2086  # the arguments are split on purpose
        run shape $args
        got=$(compact <"$TMP/out")
        [[ $RC -eq 0 && $got == "$shape" ]] ||
            fail "shape $args: got '$got' (exit $RC), expected '$shape'"
    done <<'EOF'
# one rotation of each kind, and a double rotation with its fixup
2(1,3)|1 2 3
2(1,3)|3 2 1
2(1,3)|1 3 2
2(1,3)|3 1 2
3(2(1,-),5(4,6))|1 2 3 5 6 4
3(2(1,-),5(4,6))|1 5 6 2 3 4
4(2(1,3),6(5,7))|7..1
4(2(1,3),8(6(5,7),9(-,10)))|1..10
1|1
1(-,2)|1 2
# removal: equal sides rotate left; the heavier side rises; a leaf goes
3(1,-)|--remove 2 1 2 3
3(1,4)|--remove 2 1 2 4 3
3(1,4)|-r 2 1 2 4 3
3(1,4)|--remove=2 1 2 4 3
4(2(-,3),6(5,7))|--remove 1 1..7
|--remove 1..3 3..1
# --rebalance relinks what is left into a tree of least path length
6(3(2(1,-),5(4,-)),9(8(7,-),10))|--rebalance 1..10
11(9(8(7,-),10),14(13(12,-),15))|--remove 1..6 --rebalance 1..7 15..8
|--rebalance --remove 1 1
# integers compare as numbers and order before strings; duplicates are kept once
a(10(9,-),b)|b 10 a 9
2(1,3)|2 1 3 2 02 1
0(-2(-3,-1),2(1,3))|-3..3
0(-9223372036854775808,9223372036854775807)|9223372036854775807 -9223372036854775808 0
9223372036854775807(-,9223372036854775808)|9223372036854775807 9223372036854775808
-x(-,-y)|-- -x -y
EOF

    # Root and statistics of larger trees. Columns: n | first line | arguments.
    local n first stats
    while IFS='|' read -r n first args; do
        run shape $args
        got=$(head -n 1 "$TMP/out")
        [[ $RC -eq 0 && $got == "$first" ]] || fail "shape $args: first line '$got'"
        stats=$(tail -n 4 "$TMP/out" | tr '\n' ';')
        [[ $stats == "keys: $n;height: 6 (optimum 6, +0.0%);minimum height: 5;internal path length: 480 (optimum 480, +0.0%);" ]] ||
            fail "shape $args: statistics '$stats'"
    done <<'EOF'
100|64 (w=101)|1..100
100|37 (w=101)|100..1
EOF

    # The least path length and height for n keys. Columns: n | optimum
    # path length | optimum height.
    local best_p best_h
    while IFS='|' read -r n best_p best_h; do
        run shape "1..$n"
        grep -q "^internal path length: [0-9]* (optimum $best_p, " "$TMP/out" &&
            grep -q "^height: [0-9]* (optimum $best_h, " "$TMP/out" ||
            fail "optimum for $n keys: $(tail -n 4 "$TMP/out" | tr '\n' ';')"
    done <<'EOF'
1|0|0
2|1|1
3|2|1
4|4|2
8|13|3
15|34|3
16|38|4
1000|7987|9
EOF

    # Equivalent ways of giving the same keys.
    local a b
    while IFS='|' read -r a b; do
        run shape $a
        cp "$TMP/out" "$TMP/first"
        run shape $b
        cmp -s "$TMP/first" "$TMP/out" || fail "shape $a and shape $b differ"
    done <<'EOF'
10..1|10 9 8 7 6 5 4 3 2 1
-2..2|-2 -1 0 1 2
1..8 --remove 2,5..7|--remove 2 --remove 5 -r 6 --remove=7 1..8
--ascii 1..5|--dot --ascii 1..5
EOF
    run shape 3 1 2 4 5..9
    cp "$TMP/out" "$TMP/first"
    printf '3\n1  2\t4\r\n5..9' | "$PROG" shape >"$TMP/out" 2>"$TMP/err"
    cmp -s "$TMP/first" "$TMP/out" || fail "keys from standard input differ from arguments"
    got=$(printf '1 2 4 3\n' | "$PROG" shape --remove 2 | compact)
    [[ $got == "3(1,4)" ]] || fail "--remove with keys from standard input: '$got'"

    # A key to remove that is not there is reported, and the rest goes on.
    run shape --remove 9,2 1 2 3
    [[ $RC -eq 0 && $(compact <"$TMP/out") == "3(1,-)" ]] || fail "remove of a missing key"
    grep -q "key '9' is not in the tree" "$TMP/err" || fail "no note for a missing key"

    # DOT: a parent gets an invisible middle child, and a lone child an
    # invisible sibling on the other side.
    run shape --dot 1 2 3 4
    expect_stdout "shape --dot 1 2 3 4" <<'EOF'
digraph prtree {
  graph [ordering=out, labelloc=b, fontname="Helvetica", label="4 keys: height 2 (optimum 2), minimum height 1, internal path length 4 (optimum 4, +0.0%)"];
  node [shape=ellipse, fontname="Helvetica"];
  edge [arrowhead=none];
  n0 [label="1\nw=2"];
  n1 [label="2\nw=5"];
  n2 [label="3\nw=3"];
  n3 [label="4\nw=2"];
  n1 -> n0;
  m1 [label="", width=0.1, style=invis];
  n1 -> m1 [style=invis, weight=10];
  n1 -> n2;
  l2 [label="", style=invis];
  n2 -> l2 [style=invis];
  m2 [label="", width=0.1, style=invis];
  n2 -> m2 [style=invis, weight=10];
  n2 -> n3;
}
EOF
    # The rendered example in docs/ is this program's output.
    run shape --dot 1..31
    expect_stdout "docs/tree-1-31.dot is current" <"$HERE/../../docs/tree-1-31.dot"
    run shape --dot 'say "hi"' 'back\slash'
    grep -qF 'label="back\\slash\nw=2"' "$TMP/out" && grep -qF 'label="say \"hi\"\nw=3"' "$TMP/out" ||
        fail "DOT labels are not escaped: $(grep label "$TMP/out")"
    if command -v dot >/dev/null; then
        local keys
        for keys in "1..31" "50 20 80 10 30 25" "" "say\"hi\" back\\slash"; do
            # shellcheck disable=SC2086
            "$PROG" shape --dot $keys </dev/null | dot -Tsvg >/dev/null 2>"$TMP/err" ||
                fail "dot cannot render shape --dot $keys: $(cat "$TMP/err")"
        done
    fi
}

# ---------------------------------------------------------------------------
test_errors() {
    # Columns: exit status | text the one-line message must contain | arguments.
    local rc text args lines
    while IFS='|' read -r rc text args; do
        [[ -z $rc || $rc == \#* ]] && continue
        # shellcheck disable=SC2086
        run $args </dev/null
        lines=$(wc -l <"$TMP/err")
        if [[ $RC -ne $rc ]]; then
            fail "prtree $args: exit $RC, expected $rc; stderr: $(cat "$TMP/err")"
        elif [[ $lines -ne 1 ]] || ! grep -qF -- "$text" "$TMP/err"; then
            fail "prtree $args: expected one line with '$text', got: $(cat "$TMP/err")"
        elif [[ -s $TMP/out ]]; then
            fail "prtree $args: wrote to standard output on error"
        fi
    done <<'EOF'
2|prtree: no command given (try 'prtree --help')|
2|unknown command 'frob'|frob
2|prtree: unknown option '--frob'|--frob
2|prtree shape: unknown option '--frob' (try 'prtree shape --help')|shape --frob 1 2
2|unknown option '-x'|shape -x
2|malformed range '1..x'|shape 1..x
2|malformed range '..5'|shape ..5
2|malformed range '1..'|shape 1..
2|malformed range '1...5'|shape 1...5
2|malformed range '1..2..3'|shape 1..2..3
2|range '0..1000000' goes past the limit of 1000000 keys|shape 0..1000000
2|range '1000000..0' goes past the limit|shape 1000000..0
2|range '-9223372036854775808..9223372036854775807' goes past the limit|shape -9223372036854775808..9223372036854775807
2|more than 1000000 keys given in total|shape 1..500000 500001..1000001
2|more than 1000000 keys given in total|shape 1..600000 1..600000
2|more than 1000000 keys given in total|shape 1..1000000 0
2|more than 1000000 keys given in total|shape --remove 1..500000 1..500001
2|option '--remove' needs a list of keys|shape 1 2 --remove
2|empty key in --remove list '1,,2'|shape --remove 1,,2 1 2
2|empty key in --remove list '1,'|shape --remove 1, 1
2|malformed range 'a..b'|shape --remove a..b 1
2|prtree words: unknown option '--frob' (try 'prtree words --help')|words --frob
2|option '--top' needs a non-negative integer, not 'ten'|words --top ten
2|option '--top' needs a non-negative integer, not '-1'|words --top -1
2|option '--top' needs a value|words --top
2|option '--by' takes 'count' or 'key', not 'size'|words --by size
2|option '--by' takes 'count' or 'key', not '""'|words --by=
1|prtree words: cannot open 'no/such/file': No such file or directory|words no/such/file
1|cannot read '/': Is a directory|words /
EOF

    # An argument holding a newline or another control character is shown
    # escaped, so that the message stays one line: the table above cannot
    # carry such bytes, hence these cases one by one.
    local nl=$'\n' tab=$'\t'
    expect_one_line() {
        local rc=$1 text=$2
        shift 2
        run "$@" </dev/null
        lines=$(wc -l <"$TMP/err")
        if [[ $RC -ne $rc || $lines -ne 1 ]] || ! grep -qF -- "$text" "$TMP/err"; then
            fail "prtree $(printf '%q ' "$@"): expected exit $rc and one line with '$text'," \
                "got exit $RC: $(cat "$TMP/err")"
        fi
    }
    expect_one_line 2 "prtree: unknown option '\"--a\\nb\"'" "--a${nl}b"
    expect_one_line 2 "prtree: unknown command '\"cmd\\tx\"'" "cmd${tab}x"
    expect_one_line 2 "unknown option '\"--x\\n\"'" shape "--x${nl}" 1
    expect_one_line 2 "malformed range '\"1..2\\nx\"'" shape "1..2${nl}x"
    expect_one_line 2 "empty key in --remove list '\"a\\n,,b\"'" shape --remove "a${nl},,b" 1
    expect_one_line 2 "not '\"x\\ny\"'" words --by "x${nl}y"
    expect_one_line 2 "not '\"1\\r\"'" words --top "1"$'\r'
    expect_one_line 2 "unknown option '\"--top\\n=3\"'" words "--top${nl}=3"
    expect_one_line 1 "cannot open '\"no\\nfile\"'" words "no${nl}file"
    # A key of the --remove list that is not in the tree is a warning on
    # one line, the key escaped; the drawing still goes to standard output.
    run shape --remove "q${nl}z" 1
    if [[ $RC -ne 0 || $(wc -l <"$TMP/err") -ne 1 ]] ||
        ! grep -qF "key '\"q\\nz\"' is not in the tree" "$TMP/err"; then
        fail "a missing --remove key with a newline: exit $RC: $(cat "$TMP/err")"
    fi

    # Malformed keys read from standard input are usage errors too.
    printf '1 2\n3..z\n' | "$PROG" shape >"$TMP/out" 2>"$TMP/err"
    [[ $? -eq 2 ]] && grep -q "malformed range '3..z'" "$TMP/err" || fail "bad range on stdin"

    # An unreadable file stops the count before anything is printed.
    printf 'some words\n' >"$TMP/ok.txt"
    run words "$TMP/ok.txt" "$TMP/missing.txt"
    [[ $RC -eq 1 && ! -s $TMP/out ]] || fail "words with a missing second file: exit $RC"

    # A failed write is reported, not ignored, help and version included.
    if [[ -w /dev/full ]]; then
        for args in "shape 1..7" "--help" "--version" "words --help"; do
            # shellcheck disable=SC2086
            "$PROG" $args >/dev/full 2>"$TMP/err"
            [[ $? -eq 1 ]] && grep -q "cannot write standard output" "$TMP/err" ||
                fail "prtree $args >/dev/full: write error not reported: $(cat "$TMP/err")"
        done
    fi

    # Reading standard input at a terminal is announced (script(1) gives the
    # program one); from a pipe or a file it is not (see the shape group).
    if command -v script >/dev/null && command -v timeout >/dev/null &&
        timeout 20 script -qec true /dev/null </dev/null >/dev/null 2>&1; then
        local cmd out
        for cmd in shape words; do
            out=$(timeout 20 script -qec "'$PROG' $cmd" /dev/null </dev/null 2>&1)
            [[ $out == *"prtree $cmd: reading "*" from standard input (end with Ctrl-D)"* ]] ||
                fail "prtree $cmd at a terminal gives no hint: $out"
        done
    fi

    # Help and version go to standard output with status 0.
    local cmd
    while IFS='|' read -r cmd text; do
        # shellcheck disable=SC2086
        run $cmd
        [[ $RC -eq 0 && ! -s $TMP/err ]] && head -n 1 "$TMP/out" | grep -qF -- "$text" ||
            fail "prtree $cmd: exit $RC, first line: $(head -n 1 "$TMP/out")"
    done <<'EOF'
--help|Usage: prtree COMMAND
-h|Usage: prtree COMMAND
shape --help|Usage: prtree shape
shape 1 2 --help|Usage: prtree shape
words -h|Usage: prtree words
--version|prtree 
EOF
    # The overview repeats each command's synopsis: the same options as the
    # command's own help, so that a new option reaches both.
    for cmd in shape words; do
        local own overview
        run $cmd --help
        own=$(head -n 1 "$TMP/out")
        own=${own#Usage: prtree }
        run --help
        overview=$(grep -m 1 "^  $cmd " "$TMP/out")
        [[ ${overview#  } == "$own" ]] ||
            fail "prtree --help shows '${overview#  }', prtree $cmd --help '$own'"
    done
    if [[ -n $VERSION ]]; then
        run --version
        [[ $(cat "$TMP/out") == "prtree $VERSION" ]] || fail "--version: $(cat "$TMP/out")"
    fi
}

# ---------------------------------------------------------------------------
# The words of a file as the documentation defines them, counted with
# coreutils: runs of letters, digits and apostrophes, lower-cased, with the
# apostrophes at either end dropped.
reference_counts() {
    local w
    tr -cs "A-Za-z0-9'" '\n' <"$1" | tr 'A-Z' 'a-z' | while IFS= read -r w; do
        while [[ $w == "'"* ]]; do w=${w#"'"}; done
        while [[ $w == *"'" ]]; do w=${w%"'"}; done
        [[ -n $w ]] && printf '%s\n' "$w"
    done | sort | uniq -c
}

test_words() {
    local text=$HERE/words.txt
    reference_counts "$text" >"$TMP/by-key"
    [[ -s $TMP/by-key ]] || fail "reference counts are empty"

    run words --by key "$text"
    expect_stdout "words --by key" <"$TMP/by-key"
    local distinct
    distinct=$(wc -l <"$TMP/by-key")
    grep -qx "distinct words: $distinct" "$TMP/err" || fail "statistics: $(cat "$TMP/err")"
    local total=0 count word
    while read -r count word; do total=$((total + count)); done <"$TMP/by-key"
    grep -qx "words: $total" "$TMP/err" ||
        fail "total: $(cat "$TMP/err")"
    grep -q "^height: " "$TMP/err" || fail "no height on stderr"

    # By count: most frequent first, ties in key order.
    sort -s -k1,1nr "$TMP/by-key" >"$TMP/by-count"
    run words "$text"
    expect_stdout "words (by count)" <"$TMP/by-count"
    run words --top 3 --by=count "$text"
    head -n 3 "$TMP/by-count" | expect_stdout "words --top 3"
    run words --top=2 --by key "$text"
    head -n 2 "$TMP/by-key" | expect_stdout "words --top 2 --by key"
    run words --top 0 "$text"
    expect_stdout "words --top 0" </dev/null

    # Several files and standard input ('-') add up; files do not join words.
    cat "$text" "$text" >"$TMP/twice"
    reference_counts "$TMP/twice" >"$TMP/expected-twice"
    "$PROG" words --by key "$text" - <"$text" >"$TMP/out" 2>"$TMP/err"
    RC=$?
    expect_stdout "words FILE -" <"$TMP/expected-twice"
    printf 'end' >"$TMP/a"
    printf 'start' >"$TMP/b"
    run words --by key "$TMP/a" "$TMP/b"
    expect_stdout "words at a file boundary" <<'EOF'
      1 end
      1 start
EOF

    # A word across the boundary of a read block (1 MiB) stays whole.
    { head -c 1048573 /dev/zero | tr '\0' ' '; printf 'Across the block\n'; } >"$TMP/long"
    run words --by key "$TMP/long"
    expect_stdout "word across a block boundary" <<'EOF'
      1 across
      1 block
      1 the
EOF

    # Words alike in their first 8 or 12 bytes (where a word record splits
    # them), or ending just there, order and count as their whole text; by
    # count with repeats, and with none (most frequent first is then key
    # order); and a word longer than a read block.
    printf '%s\n' abcdefgh abcdefghi abcdefghijk abcdefghijkl abcdefghijklm abcdefghijkl \
        abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyy abcdefghijkm ABCDEFGHIJK \
        abcdefgh abcdefghijklmnopqrstuvwxyz abcdefghijkl >"$TMP/alike"
    printf '%s\n' bbbbbbbbbbbb bbbbbbbbbbba bbbbbbbb bbbbbbbbbbbbb b bbbbbbbbbb >"$TMP/once"
    { head -c 1500000 /dev/zero | tr '\0' 'x'; printf ' x xx\n'; } >"$TMP/huge"
    local f
    for f in alike once huge; do
        reference_counts "$TMP/$f" >"$TMP/$f.by-key"
        sort -s -k1,1nr "$TMP/$f.by-key" >"$TMP/$f.by-count"
        run words --by key "$TMP/$f"
        expect_stdout "words --by key ($f)" <"$TMP/$f.by-key"
        run words "$TMP/$f"
        expect_stdout "words by count ($f)" <"$TMP/$f.by-count"
    done

    run words </dev/null
    expect_stdout "words on empty input" </dev/null
    grep -qx "words: 0" "$TMP/err" && grep -qx "distinct words: 0" "$TMP/err" ||
        fail "empty input statistics: $(cat "$TMP/err")"
}

case $GROUP in
shape) test_shape ;;
errors) test_errors ;;
words) test_words ;;
*)
    echo "unknown test group '$GROUP'" >&2
    exit 2
    ;;
esac

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed in group $GROUP" >&2
    exit 1
fi
echo "group $GROUP passed"
