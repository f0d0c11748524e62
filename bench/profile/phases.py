#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Splits what callgrind collected under insert_loop (map_insert.cpp for
pr::map and std::map, c_insert.cpp for the C API and BSD's red-black tree)
into the phases of one insertion, by the function each instruction's source
line belongs to, inlined code included, and for calls by the function
called. The last lines add the phases up into the three a comparison
between trees needs: the descent (comparator calls included), the node's
creation (malloc included) and the climb (everything the balancing does
once the key is known to be absent, and what it prepares in the descent).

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
# header of include/pr/detail/ and in src/pr_tree.cpp (a name defined in
# several is taken in each).
PHASES = [
    ("descent", ["find_slot", "descend", "descend_to_leaf", "descend_recording", "sign_of",
                 "prefetch_links", "push"]),
    ("node creation", ["create_node", "insert_at", "emplace_at", "link_or_find", "node_new"]),
    ("entry: the count check, the call of the link", ["pr_tree_insert", "add_node"]),
    ("climb: up the recorded path", ["link_along", "complete", "left_at"]),
    ("size check", ["check_room", "check_room_for", "max_size", "size", "root"]),
    ("header first/last cache, root detach", ["link_new", "link_at", "note_new_end",
                                              "reattach_root"]),
    ("link the leaf", ["link_and_rebalance", "make_leaf"]),
    ("climb: loop over the ancestors", ["rebalance_after_insert"]),
    ("climb: weight() of a child, null tested", ["weight"]),
    ("climb: would_rotate", ["would_rotate"]),
    ("climb: rotations", ["fixup", "fixup_pass", "rotate_left", "rotate_right",
                          "replace_child"]),
]
# Standard-library lines inlined into the loop, by file.
STD_FILES = {"stl_function.h": "descent", "new_allocator.h": "node creation",
             "stl_pair.h": "node creation", "alloc_traits.h": "node creation"}
# Functions called from the counted code, counted with all they call.
CALLS = [("dict_ptr_cmp", "descent: the comparator calls"),
         ("bsd_compare", "descent: the comparator calls"),
         ("operator new", "node creation: operator new and malloc"),
         ("malloc", "node creation: malloc")]
# BSD's tree: the fix-up is a function of its own; the rest of the
# generated code (RB_INSERT's descent and link) is on the line of
# RB_GENERATE in c_insert.cpp, and the other lines of the loop make the node.
BSD_FIXUP = ("_RB_INSERT_COLOR", "climb: RB_INSERT_COLOR, the red-black fix-up")
BSD_GENERATED = "descent: RB_INSERT's loop, and the link"
BSD_LOOP = "node creation: the node's fields, the loop"
BSD_COMPARE = "descent: the comparator calls"


def summary_phase(p):
    """The descent, the node's creation or the climb, for a phase's name."""
    for head in ("descent", "node creation", "climb"):
        if p.startswith(head) or head in p.split(":")[0]:
            return head
    if "_Rb_tree_insert_and_rebalance" in p:
        return "climb"
    if "_Rb_tree_decrement" in p:
        return "descent"  # std::map's emplace checks its position with it
    return "other"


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
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    root = os.path.join(top, "include", "pr", "detail")
    sources = [os.path.join(root, f) for f in sorted(os.listdir(root)) if f.endswith(".hpp")]
    sources.append(os.path.join(top, "src", "pr_tree.cpp"))
    ranges = []
    for phase, names in PHASES:
        for name in names:
            for source in sources:
                e = extent(source, name)
                if e:
                    ranges.append((os.path.basename(source), e[0], e[1], phase))
    # Innermost first: a function defined inside another one's lines wins.
    ranges.sort(key=lambda r: r[2] - r[1])

    def phase_of(fi, ln):
        base = os.path.basename(fi)
        if base in STD_FILES:
            return STD_FILES[base]
        for source, a, b, phase in ranges:
            if base == source and a <= ln <= b:
                return phase
        return "elsewhere: %s:%d" % (base, ln)

    cost, calls = load(path)
    out = collections.defaultdict(lambda: [0] * 8)

    def add(p, ev):
        for i, x in enumerate(ev):
            out[p][i] += x

    fns = {fn for (fn, _, _) in cost}
    is_bsd = any(BSD_FIXUP[0] in fn for fn in fns) or \
        any(cfn and BSD_FIXUP[0] in cfn for (_, cfn) in calls)
    generated = [i + 1 for i, text in enumerate(
        open(os.path.join(top, "bench", "profile", "c_insert.cpp")))
        if text.startswith("RB_GENERATE(")]
    compare_lines = extent(os.path.join(top, "bench", "profile", "c_insert.cpp"),
                           "bsd_compare") or (0, 0)
    is_c = is_bsd or any(fn.startswith("pr_tree_insert") for fn in fns)
    is_pr = not is_bsd and any("pr::" in fn or fn.startswith("pr_tree") for fn in fns)

    def counted(fn):
        """Whether fn's own lines are counted (else it is counted as a call)."""
        if is_bsd:
            return "insert_loop" in fn or BSD_FIXUP[0] in fn
        if is_c:
            return "insert_loop" in fn or "pr::detail::" in fn or \
                fn.split("(")[0] in ("pr_tree_insert", "(anonymous namespace)::add_node")
        return "insert_loop" in fn or ("pr::detail::" in fn if is_pr else "_Rb_tree<" in fn)

    for (fn, fi, ln), ev in cost.items():
        if not counted(fn):
            continue
        if is_bsd:
            here = os.path.basename(fi) == "c_insert.cpp"
            add(BSD_FIXUP[1] if BSD_FIXUP[0] in fn else
                BSD_GENERATED if here and ln in generated else
                BSD_COMPARE if here and compare_lines[0] <= ln <= compare_lines[1]
                else BSD_LOOP, ev)
        elif is_pr:
            add(phase_of(fi, ln), ev)
        else:
            add("descent, insert position, link (std::map's inline code)", ev)
    for (fn, cfn), ev in calls.items():
        if not counted(fn) or counted(cfn):
            continue  # a call between functions already counted line by line
        add(next((p for key, p in CALLS if key in cfn), "call: " + cfn.split("(")[0]), ev)
    total = [sum(v[i] for v in out.values()) for i in range(8)]
    print("instructions  mispredicted  phase (per operation)")
    for p, ev in sorted(out.items(), key=lambda x: -x[1][0]):
        print("%12.1f  %12.2f  %s" % (ev[0] / ops, ev[2] / ops, p))
    print("%12.1f  %12.2f  total" % (total[0] / ops, total[2] / ops))
    three = collections.defaultdict(lambda: [0, 0])
    for p, ev in out.items():
        three[summary_phase(p)][0] += ev[0]
        three[summary_phase(p)][1] += ev[2]
    print("in three:  " + ", ".join("%s %.0f (%.1f)" % (k, three[k][0] / ops, three[k][1] / ops)
                                    for k in ("descent", "node creation", "climb", "other")
                                    if k in three and three[k][0] >= ops / 2))


if __name__ == "__main__":
    main()
