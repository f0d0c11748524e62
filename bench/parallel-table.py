#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Speed-up table of bench_parallel's JSON output, in markdown.

    bench/parallel-table.py results.json [--note TEXT]

One row per operation, contender and n: the time with one thread, then for
each thread count the speed-up against that one-thread time (and the time).
Then the lines the targets are read from.
"""
import argparse
import json
import re

NAME = re.compile(r"^([^/]+)/([^/]+)/threads:(\d+)/(\d+)")
OPS = {
    "merge_interleaved": "merge, interleaved",
    "intersect_equal": "intersect, half shared",
    "subtract_equal": "subtract, half shared",
    "build_shuffled": "build, shuffled keys",
    "for_each": "for_each",
}


def fmt_n(n):
    e = len(str(n)) - 1
    m = n / 10 ** e
    return f"{m:g}e{e}" if m != 1 else f"1e{e}"


def fmt_ms(ms):
    return f"{ms:.0f} ms" if ms >= 100 else f"{ms:.1f} ms" if ms >= 1 else f"{ms:.2f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--note", default="")
    a = ap.parse_args()
    data = json.load(open(a.results))
    times = {}  # (op, who, n) -> {threads: ms}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        m = NAME.match(b["run_name"] if "run_name" in b else b["name"])
        if not m:
            continue
        op, who, t, n = m.group(1), m.group(2), int(m.group(3)), int(m.group(4))
        times.setdefault((op, who, n), {})[t] = b["real_time"] * scale[b.get("time_unit", "ns")]
    threads = sorted({t for v in times.values() for t in v})
    rows = []
    head = "| operation | contender | n | 1 thread | " + " | ".join(
        f"{t} threads" for t in threads if t != 1) + " |"
    rows.append(head)
    rows.append("|" + "---|" * (4 + len([t for t in threads if t != 1])))
    order = list(OPS)
    for (op, who, n) in sorted(times, key=lambda k: (order.index(k[0]) if k[0] in order else 99, k[2], k[1] != "pr::set" and k[1] != "pr::map", k[1])):
        by_t = times[(op, who, n)]
        one = by_t.get(1)
        cells = []
        for t in threads:
            if t == 1:
                continue
            if t in by_t and one:
                cells.append(f"{one / by_t[t]:.1f}x ({fmt_ms(by_t[t])})")
            else:
                cells.append("")
        rows.append(f"| {OPS.get(op, op)} | {who} | {fmt_n(n)} | "
                    f"{fmt_ms(one) if one else ''} | " + " | ".join(cells) + " |")
    print("\n".join(rows))
    # The targets, at T = min(8, cores) threads.
    t_max = max(threads)
    target_t = min(8, t_max)
    lines = []
    for n in sorted({k[2] for k in times}):
        def at(op, who, t):
            return times.get((op, who, n), {}).get(t)
        for op, who, need in (("merge_interleaved", "pr::set", target_t / 2),
                              ("intersect_equal", "pr::set", target_t / 2),
                              ("subtract_equal", "pr::set", target_t / 2),
                              ("build_shuffled", "pr::set", 0.4 * target_t)):
            one, par = at(op, who, 1), at(op, who, target_t)
            if one and par:
                lines.append(f"- n = {fmt_n(n)}, {OPS[op]}: {one / par:.1f}x with {target_t} "
                             f"threads against 1 (target {need:g}x)")
        seq, par = at("build_shuffled", "range constructor", 1), at("build_shuffled", "pr::set", target_t)
        if seq and par:
            lines.append(f"- n = {fmt_n(n)}, build: {seq / par:.1f}x with {target_t} threads against "
                         f"the sequential range constructor (target {target_t}x)")
    if lines:
        print()
        print("\n".join(lines))
    if a.note:
        print()
        print(a.note)


if __name__ == "__main__":
    main()
