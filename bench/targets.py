#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The library's speed targets against the results of one or more runs.

    targets.py [--control-limit 0.10] [--words words.md] [--markdown] RESULTS.json...

Every RESULTS file is the JSON of one program measured in rounds
(bench_c_api --rounds_out=FILE); several files may be given, from several
runs or from one run split by n over several processes. A table (one
workload at one n) of a file counts only when that file's control for it,
the library against its renamed copy, is within 1 +- --control-limit: a
ratio from a table noisier than that says nothing about a target. For each
target the measured ratios of the tables that count are given as a range
over the files, and the target is met when every one of them is within it.

The word count target is read from the table bench/words-compare writes
(--words): the naive counter's time over `prtree words`'s on the input of
distinct words.

Prints a plain table, or with --markdown the "Targets" section of
docs/benchmarks.md (bench/report.py puts it there). Standard library only.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402  (the loader, the medians and the controls)

NS = (1000, 100000, 1000000)
BUILDS = ("build_shuffled", "build_ascending", "build_descending", "build_zigzag")
LOOKUPS = ("lookup_present", "lookup_absent")

# (group, contender, [(workload, n, {peer: at most this ratio})]). A row is
# met when every peer's ratio is. The C API's peers call the same C
# comparator through a function pointer, as the C API does; pr::map's inline
# the comparison, as it does.
TARGETS = [
    ("C API", "pr_tree",
     [(w, n, {"bsd_rb": 1.15, "GTree": 1.00}) for w in BUILDS for n in NS] +
     [(w, n, {"bsd_rb": 0.80, "GTree": 0.80}) for w in LOOKUPS for n in NS]),
    ("pr::map", "pr::map",
     [(w, n, {"std::map": 1.15 if n == 1000 else 1.00, "bi::avl_set": 1.30})
      for w in BUILDS for n in NS] +
     # Where the tree outgrows the caches: a lookup in a cached tree of
     # 1e3 keys is a few comparisons either way.
     [(w, n, {"std::map": 0.60}) for w in LOOKUPS for n in NS[1:]]),
]
# prtree words against the naive counter on distinct words: at least this
# many times faster.
WORDS_AT_LEAST = 1.5


def tables_within(rows, limit):
    """{(workload, n): control ratio} of the tables whose control is within
    the limit, and the same of those outside it."""
    good, bad = {}, {}
    for w, n, _, r, _, _ in report.controls(rows):
        (good if r is not None and abs(r - 1) <= limit else bad)[(w, n)] = r
    return good, bad


def measure(files, limit):
    """For every row of TARGETS, the ratios of each file that counts for it
    ([{peer: ratio}], one dict per file) and the controls of the files whose
    table was left out."""
    runs = []
    for path in files:
        _, rows = report.load(path)
        good, bad = tables_within(rows, limit)
        runs.append((rows, good, bad))
    out = []
    for group, who, rows_of in TARGETS:
        for w, n, limits in rows_of:
            got, noisy = [], []
            for rows, good, bad in runs:
                if (w, n) in bad:
                    noisy.append(bad[(w, n)])
                elif (w, n) in good:  # else not in this file, or no control to vouch for it
                    rs = {p: report.ratio(rows, w, who, p, n) for p in limits}
                    rs = {p: r for p, r in rs.items() if r is not None}
                    if rs:
                        got.append(rs)
            out.append((group, who, w, n, limits, got, noisy))
    return out


def words_factor(path):
    """The naive counter's time over prtree words's on distinct words, or None."""
    if not path or not os.path.exists(path):
        return None
    for line in open(path):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 4 and "distinct" in cells[0] and "std::map" in cells[1]:
            try:
                return float(cells[3])
            except ValueError:
                return None
    return None


def span(values):
    lo, hi = min(values), max(values)
    return "%.2f" % lo if "%.2f" % lo == "%.2f" % hi else "%.2f–%.2f" % (lo, hi)


def row_cells(limits, got, noisy):
    """(a cell per peer, verdict) of one row. A file meets the row when every
    peer measured in it is within its limit; the verdict is "yes" when every
    file that counts does, "no" when none does, "k of m" otherwise, None
    when no file counts."""
    cells = []
    for p, limit in limits.items():
        values = [rs[p] for rs in got if p in rs]
        if values:
            cells.append("%s (≤ %.2f)" % (span(values), limit))
        elif noisy:
            cells.append("withheld: control %s" % ", ".join("%.2f" % r for r in noisy))
        else:
            cells.append("–")
    if not got:
        return cells, None
    met = sum(1 for rs in got if all(r <= limits[p] for p, r in rs.items()))
    if met == len(got):
        return cells, "yes"
    return cells, "no" if met == 0 else "%d of %d" % (met, len(got))


def markdown(measured, words, limit, files):
    lines = ["## Targets", "",
             "Every target is a ratio of times measured in the same rounds of "
             "`bench_c_api`: the library's ns per operation over the peer's, the median "
             "of the per-round ratios, every build into a fresh heap. %s A table counts "
             "only where its control is within 1 ± %.2f; a range is over the result "
             "files that count. A run meets a row when every ratio of the row is within "
             "its target; **k of m** says in how many of the runs that count it does. "
             "What limits the rows missed is said under \"What limits the missed "
             "targets\" below. Written by `bench/targets.py`." % (
                 "From this page's run." if len(files) == 1 else
                 "From %d result files: this page's run and others of the same code, "
                 "listed with the machine above." % len(files), limit), ""]
    summary = []
    for group in [g for g, _, _ in TARGETS]:
        rows = [m for m in measured if m[0] == group]
        peers = list(dict.fromkeys(p for m in rows for p in m[4]))
        lines += ["### %s" % group, "",
                  "| workload | n | " + " | ".join("÷ %s (target)" % p for p in peers)
                  + " | met |", "|---|---|" + "---|" * len(peers) + "---|"]
        met = total = 0
        for _, _, w, n, limits, got, noisy in rows:
            cells, ok = row_cells(limits, got, noisy)
            by_peer = dict(zip(limits, cells))
            lines.append("| %s | %s | %s | %s |" % (
                w, report.fmt_n(n), " | ".join(by_peer.get(p, "–") for p in peers),
                "–" if ok is None else ok if ok == "yes" else "**%s**" % ok))
            if ok is not None:
                total += 1
                met += ok == "yes"
        lines.append("")
        summary.append("%s: %d of %d rows met" % (group, met, total))
    if words is not None:
        lines += ["### prtree words", "",
                  "On 5 million distinct words `prtree words` is %.2f times faster than "
                  "the naive `std::map<std::string, size_t>` counter (target: at least "
                  "%.1f, %s; the section Word count below)." % (
                      words, WORDS_AT_LEAST, "met" if words >= WORDS_AT_LEAST else "**missed**"),
                  ""]
        summary.append("prtree words: %s" % ("met" if words >= WORDS_AT_LEAST else "missed"))
    lines += ["In all: " + "; ".join(summary) + ".", ""]
    return lines


def plain(measured, words):
    lines = []
    for group, _, w, n, limits, got, noisy in measured:
        cells, ok = row_cells(limits, got, noisy)
        lines.append("%-8s %-17s %-4s %-8s %s" % (
            group, w, report.fmt_n(n), ok or "-",
            "   ".join("%s %s" % (p, c) for p, c in zip(limits, cells))))
    if words is not None:
        lines.append("%-8s %-17s %-4s %-8s naive / prtree %.2f (>= %.1f)" % (
            "words", "distinct", "5e6", "yes" if words >= WORDS_AT_LEAST else "no",
            words, WORDS_AT_LEAST))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--control-limit", type=float, default=0.10)
    ap.add_argument("--words", help="the word count table of bench/words-compare")
    ap.add_argument("--markdown", action="store_true", help="the page's section")
    ap.add_argument("results", nargs="+")
    a = ap.parse_args()
    measured = measure(a.results, a.control_limit)
    words = words_factor(a.words)
    out = markdown(measured, words, a.control_limit, a.results) if a.markdown \
        else plain(measured, words)
    print("\n".join(out))


if __name__ == "__main__":
    main()
