#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the benchmark programs' JSON output into docs/benchmarks.md and SVG
plots. Standard library only.

    report.py --out docs/benchmarks.md --svg-dir docs --machine machine.txt \
              --notes bench/notes.md results/*.json

Two kinds of input. A program that measures in rounds (bench_cases.hpp,
rounds_main; "method": "rounds" in its JSON) gives every case's time in each
round: a row's time is the median over the rounds, and the ratio of two rows
is the median of their per-round ratios, each taken between runs made
seconds apart. Plain Google Benchmark JSON gives names read as
workload/contender/n or Workload<Contender>/n (anything else is listed as it
is), times that are medians over the repetitions when aggregates are
present, and ratios of those medians. A contender whose name looks like
std::map or std::multimap (or StdMap, or PbdsMap) is a reference: every
other row gets its ratio to each reference of its table.

A contender named "X (copy)" is the control of X: the same code built a
second time. Its ratio to X shows the noise of the run. Unless --draft is
given, a table (workload and n) whose control is outside 1 +- --control-limit
(default 0.10) is withheld from the page, and no page is written when every
control is outside (exit status 3). The targets (bench/targets.py) gate each
table by its control in the same way, draft or not.
"""
import argparse
import json
import math
import os
import re
import sys
from collections import OrderedDict

import targets  # which imports this module back, for its loader and ratios

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
REF_RE = re.compile(r"std\W*(multi)?map|^stdmap$|^pbdsmap$", re.I)
# In the C API tables the references are the fair peers of a C API, the
# function-pointer std::map and the two C structures, and std::map itself,
# the peer of the typed pr::map.
C_REF_RE = re.compile(r"^std::map$|^std::map\+fnptr$|^bsd_rb$|^GTree$")


def parse_name(name):
    """(workload, contender, n) or None."""
    name = re.sub(r"/(manual_time|real_time|iterations:\d+)$", "", name)
    name = re.sub(r"/(manual_time|real_time|iterations:\d+)$", "", name)
    m = re.match(r"^([^/<]+)/(.+)/(\d+)$", name)
    if m:
        return m.group(1), m.group(2), int(m.group(3))
    m = re.match(r"^([^/<]+)<(.+)>/(\d+)$", name)
    if m:
        return m.group(1), m.group(2), int(m.group(3))
    m = re.match(r"^([^/]+)/(\d+)$", name)
    if m:
        return m.group(1), m.group(1), int(m.group(2))
    return None


def ns_per_op(b):
    if "ns_per_op" in b:
        return float(b["ns_per_op"])
    if b.get("items_per_second"):
        return 1e9 / float(b["items_per_second"])
    return float(b["real_time"]) * UNIT_NS.get(b.get("time_unit", "ns"), 1.0)


def load(path):
    """Median rows of one program: list of dicts with workload, contender, n,
    ns, counters."""
    with open(path) as f:
        data = json.load(f)
    if data.get("method") == "rounds":
        return load_rounds(data)
    rows = OrderedDict()
    has_aggregates = any(b.get("run_type") == "aggregate" for b in data.get("benchmarks", []))
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        if has_aggregates:
            if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
                continue
        name = b.get("run_name", b["name"])
        parsed = parse_name(name)
        if not parsed:
            parsed = (name, name, 0)
        w, c, n = parsed
        counters = {k: v for k, v in b.items()
                    if isinstance(v, (int, float)) and k not in (
                        "real_time", "cpu_time", "iterations", "repetitions",
                        "repetition_index", "threads", "family_index",
                        "per_family_instance_index", "items_per_second",
                        "ns_per_op")}
        rows[(w, c, n)] = {"workload": w, "contender": c, "n": n,
                           "ns": ns_per_op(b), "counters": counters,
                           "per_op": "ns_per_op" in b or "items_per_second" in b}
    # Interleaved repetitions come out in random order: put the rows back
    # in a fixed one (known workloads and contenders first, the rest by name).
    out = list(rows.values())
    out.sort(key=lambda r: (rank(WORKLOAD_ORDER, r["workload"]),
                            rank(CONTENDER_ORDER, r["contender"]), r["n"]))
    return data.get("context", {}), out


def median(v):
    v = sorted(x for x in v if x is not None)
    if not v:
        return None
    h = len(v) // 2
    return v[h] if len(v) % 2 else (v[h - 1] + v[h]) / 2


def quartiles(v):
    """The 25th and 75th percentiles (linear interpolation)."""
    v = sorted(x for x in v if x is not None)
    if not v:
        return None, None

    def at(q):
        i = q * (len(v) - 1)
        lo = int(math.floor(i))
        hi = min(lo + 1, len(v) - 1)
        return v[lo] + (v[hi] - v[lo]) * (i - lo)
    return at(0.25), at(0.75)


def load_rounds(data):
    out = []
    for c in data.get("cases", []):
        ns = c.get("ns_per_op") or []
        m = median(ns)
        if m is None:
            print("report: %s/%s/%s failed: %s" % (c["workload"], c["contender"], c["n"],
                                                  c.get("error", "no result")), file=sys.stderr)
            continue
        out.append({"workload": c["workload"], "contender": c["contender"], "n": int(c["n"]),
                    "ns": m, "rounds": ns, "counters": {}, "per_op": True})
    out.sort(key=lambda r: (rank(WORKLOAD_ORDER, r["workload"]),
                            rank(CONTENDER_ORDER, r["contender"]), r["n"]))
    return data.get("context", {}), out


def pair_ratio(a, b):
    """a's time over b's: the median of the per-round ratios when both rows
    were measured in rounds, else the ratio of their medians."""
    if a is None or b is None:
        return None
    ra, rb = a.get("rounds"), b.get("rounds")
    if ra and rb and len(ra) == len(rb):
        return median([x / y for x, y in zip(ra, rb) if x and y])
    return a["ns"] / b["ns"] if a["ns"] and b["ns"] else None


COPY_SUFFIX = " (copy)"


def controls(rows):
    """[(workload, n, original, median ratio, q25, q75)] for every copy."""
    by = {(r["workload"], r["contender"], r["n"]): r for r in rows}
    out = []
    for r in rows:
        c = r["contender"]
        if not c.endswith(COPY_SUFFIX):
            continue
        o = by.get((r["workload"], c[:-len(COPY_SUFFIX)], r["n"]))
        if o is None:
            continue
        per_round = [x / y for x, y in zip(r.get("rounds") or [], o.get("rounds") or [])
                     if x and y]
        q25, q75 = quartiles(per_round)
        out.append((r["workload"], r["n"], o["contender"], pair_ratio(r, o), q25, q75))
    return out


def md_controls(prog, rows):
    cs = controls(rows)
    if not cs:
        return []
    ns = sorted({n for _, n, _, _, _, _ in cs})
    orig = cs[0][2]
    lines = ["`%s`: `%s (copy)` ÷ `%s`, median of the per-round ratios (interquartile "
             "range in brackets):" % (prog, orig, orig), "",
             "| workload | " + " | ".join("n = %s" % fmt_n(n) for n in ns) + " |",
             "|---|" + "---|" * len(ns)]
    cells = OrderedDict()
    for w, n, _, r, q25, q75 in cs:
        text = "%.2f" % r if r is not None else "–"
        if q25 is not None:
            text += " (%.2f–%.2f)" % (q25, q75)
        cells.setdefault(w, {})[n] = text
    for w, by_n in cells.items():
        lines.append("| %s | %s |" % (w, " | ".join(by_n.get(n, "–") for n in ns)))
    return lines + [""]


WORKLOAD_ORDER = ["build_shuffled", "build_ascending", "build_descending", "build_zigzag",
                  "lookup_present", "lookup_absent", "iterate", "remove_all", "mixed",
                  "counts_build", "counts_ops",
                  "InsertRandom", "InsertSequential", "LookupHit", "LookupMiss", "EraseRandom",
                  "Iterate", "Nth", "Rank", "RankIterator"]
CONTENDER_ORDER = ["pr_tree", "pr_tree (copy)", "pr_tree (walk)", "pr::map", "PrMap",
                   "PrMap (copy)", "StdMap", "PbdsMap", "std::map", "std::map+fnptr", "bsd_rb", "GTree",
                   "bi::avl_set", "bi::set", "bi::sg_set", "absl::btree_map", "shuffled", "ascending",
                   "descending", "zigzag", "outward", "two_runs", "descending_runs",
                   "level_order"]


def rank(order, name):
    return (order.index(name), "") if name in order else (len(order), name)


def fmt_n(n):
    if n >= 1000 and int(round(math.log10(n))) == math.log10(n):
        return "1e%d" % int(round(math.log10(n)))
    return str(n)


def fmt_ns(x):
    if x >= 100:
        return "%.0f" % x
    if x >= 10:
        return "%.1f" % x
    return "%.2f" % x


def tables(rows):
    """workload -> (ns list, contender -> {n: ns})"""
    out = OrderedDict()
    for r in rows:
        t = out.setdefault(r["workload"], (set(), OrderedDict()))
        t[0].add(r["n"])
        t[1].setdefault(r["contender"], {})[r["n"]] = r["ns"]
    return OrderedDict((w, (sorted(ns), cs)) for w, (ns, cs) in out.items())


def table_rows(rows):
    """workload -> contender -> {n: row}"""
    out = OrderedDict()
    for r in rows:
        out.setdefault(r["workload"], OrderedDict()).setdefault(r["contender"], {})[r["n"]] = r
    return out


def md_time_tables(rows, heading_level="###", ref_re=REF_RE):
    lines = []
    by_row = table_rows(rows)
    for w, (ns, cs) in tables(rows).items():
        refs = [c for c in cs if ref_re.search(c)]
        lines.append("%s %s" % (heading_level, w))
        lines.append("")
        head = ["contender"]
        for n in ns:
            head.append("n=%s ns/op" % fmt_n(n))
            for ref in refs:
                head.append("÷ %s" % ref)
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "---|" * len(head))
        for c, vals in cs.items():
            cells = [c.replace("|", "\\|")]
            for n in ns:
                v = vals.get(n)
                cells.append(fmt_ns(v) if v is not None else "–")
                for ref in refs:
                    q = pair_ratio(by_row[w][c].get(n), by_row[w][ref].get(n))
                    cells.append("%.2f" % q if q is not None else "–")
            lines.append("| " + " | ".join(cells) + " |")
        lines.append("")
    return lines


def ratio(rows, workload, contender, ref, n):
    a = b = None
    for r in rows:
        if r["workload"] == workload and r["n"] == n:
            if r["contender"] == contender:
                a = r
            if r["contender"] == ref:
                b = r
    return pair_ratio(a, b)


COUNTER_LABELS = OrderedDict([
    ("cmp_per_insert", "comparator calls / insertion"),
    ("map_cmp_per_insert", "std::map+fnptr comparator calls / insertion"),
    ("rot_per_insert", "rotations / insertion"),
    ("height", "height"),
    ("opt_height", "least possible height"),
    ("min_height", "minimum height"),
    ("pathlen", "internal path length"),
    ("opt_pathlen", "least internal path length"),
    ("pathlen_ratio", "path length ÷ least"),
    ("bytes_per_entry", "bytes requested / entry"),
    ("cmp_per_lookup", "comparator calls / lookup (present)"),
    ("map_cmp_per_lookup", "std::map+fnptr calls / lookup (present)"),
    ("cmp_per_absent", "comparator calls / lookup (absent)"),
    ("map_cmp_per_absent", "std::map+fnptr calls / lookup (absent)"),
    ("cmp_per_remove", "comparator calls / removal"),
    ("map_cmp_per_remove", "std::map+fnptr calls / removal"),
    ("rot_per_remove", "rotations / removal"),
    ("mixed_cmp_per_op", "mixed: comparator calls / operation"),
    ("mixed_rot_per_op", "mixed: rotations / operation"),
    ("mixed_height", "mixed: height at the end"),
    ("mixed_pathlen_ratio", "mixed: path length ÷ least at the end"),
])


def fmt_count(v):
    if abs(v - round(v)) < 1e-9:
        return "%d" % round(v)
    return "%.3f" % v if abs(v) < 10 else "%.2f" % v


def md_counter_tables(rows):
    lines = []
    builds = [r for r in rows if r["workload"] == "counts_build"]
    if builds:
        ns = sorted({r["n"] for r in builds})
        orders = list(OrderedDict((r["contender"], 0) for r in builds))
        keys = [k for k in COUNTER_LABELS if any(k in r["counters"] for r in builds)]
        for n in ns:
            lines.append("#### Builds, n = %s" % fmt_n(n))
            lines.append("")
            lines.append("| counter | " + " | ".join(orders) + " |")
            lines.append("|" + "---|" * (len(orders) + 1))
            for k in keys:
                cells = [COUNTER_LABELS[k]]
                for o in orders:
                    r = next((r for r in builds if r["contender"] == o and r["n"] == n), None)
                    cells.append(fmt_count(r["counters"][k]) if r and k in r["counters"] else "–")
                lines.append("| " + " | ".join(cells) + " |")
            lines.append("")
    ops = [r for r in rows if r["workload"] == "counts_ops"]
    if ops:
        ns = sorted({r["n"] for r in ops})
        keys = [k for k in COUNTER_LABELS if any(k in r["counters"] for r in ops)]
        lines.append("#### Lookups, removals, mixed (tree built from shuffled keys)")
        lines.append("")
        lines.append("| counter | " + " | ".join("n = %s" % fmt_n(n) for n in ns) + " |")
        lines.append("|" + "---|" * (len(ns) + 1))
        for k in keys:
            cells = [COUNTER_LABELS[k]]
            for n in ns:
                r = next((r for r in ops if r["n"] == n), None)
                cells.append(fmt_count(r["counters"][k]) if r and k in r["counters"] else "–")
            lines.append("| " + " | ".join(cells) + " |")
        lines.append("")
    return lines


# ---- SVG ---------------------------------------------------------------------

PALETTE = ["#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
           "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"]


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def svg_plot(rows, title):
    tabs = tables(rows)
    contenders = list(OrderedDict((r["contender"], 0) for r in rows))
    color = {c: PALETTE[i % len(PALETTE)] for i, c in enumerate(contenders)}
    cols = 3
    pw, ph = 300, 220
    ml, mr, mt, mb = 52, 12, 28, 34
    nrows = (len(tabs) + cols - 1) // cols
    legend_h = 18 * ((len(contenders) + 3) // 4) + 10
    W = cols * pw
    H = 40 + nrows * ph + legend_h
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="sans-serif" font-size="11">' % (W, H),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="22" font-size="15" text-anchor="middle">%s</text>' % (W // 2, esc(title))]
    for i, (w, (ns, cs)) in enumerate(tabs.items()):
        ox, oy = (i % cols) * pw, 40 + (i // cols) * ph
        x0, x1 = ox + ml, ox + pw - mr
        y0, y1 = oy + ph - mb, oy + mt
        vals = [v for c in cs.values() for v in c.values() if v > 0]
        if not vals or not ns:
            continue
        lo, hi = math.log10(min(vals)), math.log10(max(vals))
        if hi - lo < 0.3:
            lo, hi = lo - 0.15, hi + 0.15
        lo, hi = math.floor(lo * 4) / 4, math.ceil(hi * 4) / 4
        nlo, nhi = math.log10(min(ns)), math.log10(max(ns))
        if nhi == nlo:
            nlo, nhi = nlo - 0.5, nhi + 0.5

        def X(n):
            return x0 + (math.log10(n) - nlo) / (nhi - nlo) * (x1 - x0)

        def Y(v):
            return y0 - (math.log10(v) - lo) / (hi - lo) * (y0 - y1)

        out.append('<text x="%d" y="%d" font-size="12" text-anchor="middle" '
                   'font-weight="bold">%s</text>' % ((x0 + x1) // 2, oy + 16, esc(w)))
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>'
                   % (x0, y1, x1 - x0, y0 - y1))
        # y grid at 1-2-5 steps
        for e in range(int(math.floor(lo)) - 1, int(math.ceil(hi)) + 1):
            for m in (1, 2, 5):
                v = m * 10 ** e
                if lo <= math.log10(v) <= hi:
                    y = Y(v)
                    out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#eee"/>'
                               % (x0, x1, y, y))
                    out.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>'
                               % (x0 - 4, y + 4, fmt_ns(v)))
        for n in ns:
            out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>'
                       % (X(n), y0 + 14, fmt_n(n)))
        out.append('<text x="%d" y="%d" text-anchor="middle" fill="#555">n (log)</text>'
                   % ((x0 + x1) // 2, y0 + 28))
        out.append('<text x="%d" y="%d" transform="rotate(-90 %d %d)" text-anchor="middle" '
                   'fill="#555">ns/op (log)</text>' % (ox + 12, (y0 + y1) // 2, ox + 12, (y0 + y1) // 2))
        for c, vs in cs.items():
            pts = [(X(n), Y(vs[n])) for n in ns if vs.get(n)]
            if not pts:
                continue
            wide = 2.5 if c.startswith("pr") else 1.3
            out.append('<polyline fill="none" stroke="%s" stroke-width="%.1f" points="%s"/>'
                       % (color[c], wide, " ".join("%.1f,%.1f" % p for p in pts)))
            for x, y in pts:
                out.append('<circle cx="%.1f" cy="%.1f" r="2.5" fill="%s"/>' % (x, y, color[c]))
    ly = 40 + nrows * ph + 8
    for i, c in enumerate(contenders):
        x = 20 + (i % 4) * (W - 40) // 4
        y = ly + 18 * (i // 4)
        out.append('<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="%s" stroke-width="3"/>'
                   % (x, x + 22, y, y, color[c]))
        out.append('<text x="%d" y="%d">%s</text>' % (x + 28, y + 4, esc(c)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--svg-dir", required=True)
    ap.add_argument("--machine", help="text file describing machine and compiler")
    ap.add_argument("--notes", action="append", default=[],
                    help="markdown appended at the end (may be given more than once)")
    ap.add_argument("--intro", help="markdown placed after the title")
    ap.add_argument("--words", help="markdown of the word-count comparison")
    ap.add_argument("--control-limit", type=float, default=0.10,
                    help="largest distance of a control's ratio from 1 (default 0.10)")
    ap.add_argument("--draft", action="store_true",
                    help="write the page even when a control is outside the limit, "
                         "marked as a draft")
    ap.add_argument("--targets-runs", action="append", default=[],
                    help="results of bench_c_api from another run of the same code, "
                         "counted in the targets' ranges (may be given more than once)")
    ap.add_argument("results", nargs="+")
    a = ap.parse_args()

    programs = OrderedDict()
    contexts = OrderedDict()
    for path in a.results:
        prog = os.path.splitext(os.path.basename(path))[0]
        try:
            ctx, rows = load(path)
        except (OSError, ValueError) as e:
            print("report: skipping %s: %s" % (path, e), file=sys.stderr)
            continue
        contexts[prog] = ctx
        programs[prog] = rows

    # The noise gate. A table (one workload at one n) whose control is
    # outside the limit is withheld: its rows are left out of the page,
    # targets included, and the page says so. A draft keeps them, marked.
    bad, withheld, checked = [], {}, 0
    for prog, rows in programs.items():
        for w, n, orig, r, _, _ in controls(rows):
            checked += 1
            if r is None or abs(r - 1) > a.control_limit:
                bad.append("%s %s/%s: %s (copy) ÷ %s = %s" % (
                    prog, w, fmt_n(n), orig, orig, "%.3f" % r if r is not None else "none"))
                withheld.setdefault(prog, {})[(w, n)] = (orig, r)
    if bad:
        print("report: %d of %d controls outside 1 ± %.2f%s:" % (
            len(bad), checked, a.control_limit,
            "" if a.draft else "; their tables are withheld"), file=sys.stderr)
        for b in bad:
            print("  " + b, file=sys.stderr)
        if not a.draft and len(bad) == checked:
            print("report: not writing %s: every control is outside" % a.out, file=sys.stderr)
            sys.exit(3)
    if a.draft:
        withheld = {}
    all_rows = OrderedDict(programs)
    for prog, held in withheld.items():
        programs[prog] = [r for r in programs[prog] if (r["workload"], r["n"]) not in held]

    md = ["# Benchmarks", ""]
    if bad and a.draft:
        md += ["> **Draft, not to be committed:** %d of %d controls are outside 1 ± %.2f "
               "(see Controls), so in those tables this run's noise is larger than the "
               "differences it would show." % (len(bad), checked, a.control_limit), ""]
    elif bad:
        md += ["> %d of the %d tables with a control are withheld from this page: their "
               "control was outside 1 ± %.2f (see Controls), so this run's noise there was "
               "larger than the differences they would show." % (
                   len(bad), checked, a.control_limit), ""]
    if a.intro and os.path.exists(a.intro):
        md += [open(a.intro).read().rstrip(), ""]
    md += ["## Machine and build", ""]
    if a.machine and os.path.exists(a.machine):
        md += ["```", open(a.machine).read().rstrip(), "```", ""]
    for prog, ctx in contexts.items():
        if not ctx:
            continue
        if "rounds" in ctx:
            md.append("`%s`: %s rounds (seed %s), %.0f s, load average %s at the start "
                      "and %s at the end (1, 5, 15 minutes)." % (
                          prog, ctx["rounds"], ctx.get("seed"), ctx.get("seconds", 0),
                          " / ".join("%.2f" % x for x in ctx.get("load_avg_start", [])),
                          " / ".join("%.2f" % x for x in ctx.get("load_avg_end", []))))
        else:
            md.append("`%s`: Google Benchmark context %s CPUs at %s MHz, load average %s "
                      "when it started, library build `%s`." % (
                          prog, ctx.get("num_cpus"), ctx.get("mhz_per_cpu"),
                          " / ".join("%.2f" % x for x in ctx.get("load_avg", [])),
                          ctx.get("library_build_type")))
        md.append("")

    control_md = []
    for prog, rows in all_rows.items():
        control_md += md_controls(prog, rows)
    if control_md:
        md += ["## Controls", "",
               "Each program that measures in rounds runs, beside its contenders, an "
               "identical copy of the library built a second time under other symbol "
               "names, measured in the same rounds in the same way. Were the machine "
               "quiet, the copy's ratio to the library would be 1; its distance from 1 "
               "is this run's noise, and a difference of that size between two rows of "
               "the same table below says nothing. A table whose control is outside "
               "1 ± %.2f is withheld from the page." % a.control_limit,
               ""] + control_md

    # The targets, from the C API program's results (and those of other runs
    # of the same code given with --targets-runs), each table gated by its
    # own control as above.
    api_files = [p for p in a.results
                 if os.path.splitext(os.path.basename(p))[0] == "bench_c_api"]
    if api_files and "bench_c_api" in programs:
        md += targets.markdown(targets.measure(api_files + a.targets_runs, a.control_limit),
                               targets.words_factor(a.words), a.control_limit,
                               api_files + a.targets_runs)

    for prog, rows in programs.items():
        if prog == "bench_counts":
            continue
        timed = [r for r in rows if r["n"]]
        if not timed:
            continue
        svg_name = "bench-%s.svg" % prog.replace("bench_", "").replace("_", "-")
        with open(os.path.join(a.svg_dir, svg_name), "w") as f:
            f.write(svg_plot(timed, "%s: ns per operation against n (log-log)" % prog))
        md += ["## %s" % prog, "",
               "![%s](%s)" % (prog, svg_name), ""]
        if not all(r["per_op"] for r in timed):
            md += ["Rows without an items counter show the time per benchmark iteration.", ""]
        md += md_time_tables(timed, ref_re=C_REF_RE if prog == "bench_c_api" else REF_RE)
        held = withheld.get(prog)
        if held:
            md += ["Withheld from the tables above, their control being outside 1 ± %.2f: "
                   "%s." % (a.control_limit, ", ".join(
                       "%s at %s (%s)" % (w, fmt_n(n), "%.2f" % r if r is not None else "none")
                       for (w, n), (_, r) in held.items())), ""]

    counts = programs.get("bench_counts")
    if counts:
        md += ["## Counters (bench_counts)", "",
               "Counted in a separate build of the library sources with rotation counting "
               "compiled in; comparator calls through a counting wrapper around "
               "`dict_ptr_cmp`; bytes through a counting `_dict_malloc` hook (the tree "
               "record included, divided by n).", ""]
        md += md_counter_tables(counts)

    if a.words and os.path.exists(a.words):
        md += [open(a.words).read().rstrip(), ""]

    for notes in a.notes:
        if os.path.exists(notes):
            md += [open(notes).read().rstrip(), ""]

    with open(a.out, "w") as f:
        f.write("\n".join(md).rstrip() + "\n")


if __name__ == "__main__":
    main()
