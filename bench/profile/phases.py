#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Splits what callgrind collected under insert_loop (map_insert.cpp) into
the phases of one insertion, by the function each instruction's source line
belongs to, inlined code included, and for calls by the function called.

    phases.py PROFILE OPERATIONS

The profile must be written with --compress-pos=no --compress-strings=no;
with --branch-sim=yes the mispredicted conditional branches are shown too.
Functions are found by name in the library's headers, so the split follows
the code as it moves; a line in none of them is listed by file and line.
"""
import collections
import os
import re
import sys

# phase -> the functions whose lines make it, looked up by name in every
# header of include/pr/detail/ (a name defined in several is taken in each).
PHASES = [
    ("descent", ["find_slot", "descend", "descend_to_leaf"]),
    ("node creation", ["create_node", "insert_at", "emplace_at", "link_or_find"]),
    ("size check", ["check_room", "check_room_for", "max_size", "size", "root"]),
    ("header first/last cache, root detach", ["link_new", "link_at", "note_new_end",
                                              "reattach_root"]),
    ("link the leaf", ["link_and_rebalance"]),
    ("climb: loop over the ancestors, the counter raised",
     ["rebalance_after_insert", "link_along"]),
    ("climb: weight() of a child, null tested", ["weight"]),
    ("climb: would_rotate", ["would_rotate"]),
    ("climb: rotations", ["fixup", "fixup_pass", "rotate_left", "rotate_right",
                          "replace_child"]),
]
# Standard-library lines inlined into the loop, by file.
STD_FILES = {"stl_function.h": "descent", "new_allocator.h": "node creation",
             "stl_pair.h": "node creation", "alloc_traits.h": "node creation"}


def extent(path, name):
    """(first, last) line of the definition of function `name` in `path`."""
    lines = open(path).read().split("\n")
    # The name after a return type: a definition or declaration, not a call.
    head = re.compile(r"[\w>*&]\s+[*&]?%s\s*\(" % re.escape(name))
    for i, text in enumerate(lines):
        if not head.search(text) or text.strip().startswith(("//", "return", "if", "for")):
            continue
        if text.rstrip().endswith(";"):
            continue
        depth, opened = 0, False
        for j in range(i, len(lines)):
            for ch in lines[j]:
                if ch == "{":
                    depth, opened = depth + 1, True
                elif ch == "}":
                    depth -= 1
            if lines[j].rstrip().endswith(";") and not opened and j == i:
                break
            if opened and depth == 0:
                return i + 1, j + 1
    return None


def load(path):
    cost = collections.defaultdict(lambda: [0] * 8)   # (fn, file, line) -> events
    calls = collections.defaultdict(lambda: [0] * 8)  # (fn, callee) -> inclusive events
    fl = fi = fn = cfn = None
    pending = False
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("fl="):
            fl = fi = line[3:]
        elif line.startswith(("fi=", "fe=")):
            fi = line[3:]
        elif line.startswith("fn="):
            fn, fi = line[3:], fl
        elif line.startswith("cfn="):
            cfn = line[4:]
        elif line.startswith("calls="):
            pending = True
        elif re.match(r"^\d+( \d+)+$", line):
            v = list(map(int, line.split()))
            target = calls[(fn, cfn)] if pending else cost[(fn, fi, v[0])]
            pending = False
            for i, x in enumerate(v[1:]):
                target[i] += x
    return cost, calls


def main():
    path, ops = sys.argv[1], float(sys.argv[2])
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "include", "pr", "detail")
    ranges = []
    headers = sorted(f for f in os.listdir(root) if f.endswith(".hpp"))
    for phase, names in PHASES:
        for name in names:
            for header in headers:
                e = extent(os.path.join(root, header), name)
                if e:
                    ranges.append((header, e[0], e[1], phase))
    # Innermost first: a function defined inside another one's lines wins.
    ranges.sort(key=lambda r: r[2] - r[1])

    def phase_of(fi, ln):
        base = os.path.basename(fi)
        if base in STD_FILES:
            return STD_FILES[base]
        for header, a, b, phase in ranges:
            if base == header and a <= ln <= b:
                return phase
        return "elsewhere: %s:%d" % (base, ln)

    cost, calls = load(path)
    out = collections.defaultdict(lambda: [0] * 8)

    def add(p, ev):
        for i, x in enumerate(ev):
            out[p][i] += x

    is_pr = any("pr::" in fn for (fn, _, _) in cost)
    for (fn, fi, ln), ev in cost.items():
        if is_pr and ("insert_loop" in fn or "pr::detail::" in fn):
            add(phase_of(fi, ln), ev)
        elif not is_pr and ("insert_loop" in fn or "_Rb_tree<" in fn):
            add("descent, insert position, link (std::map's inline code)", ev)
    for (fn, cfn), ev in calls.items():
        inside = "insert_loop" in fn or "pr::detail::" in fn or "_Rb_tree<" in fn
        if not inside or "pr::detail::" in cfn or "_Rb_tree<" in cfn:
            continue  # a call between functions already counted line by line
        if "operator new" in cfn:
            add("node creation: operator new and malloc", ev)
        else:
            add("call: " + cfn.split("(")[0], ev)
    total = [sum(v[i] for v in out.values()) for i in range(8)]
    print("instructions  mispredicted  phase (per operation)")
    for p, ev in sorted(out.items(), key=lambda x: -x[1][0]):
        print("%12.1f  %12.2f  %s" % (ev[0] / ops, ev[2] / ops, p))
    print("%12.1f  %12.2f  total" % (total[0] / ops, total[2] / ops))


if __name__ == "__main__":
    main()
