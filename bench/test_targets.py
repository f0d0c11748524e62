#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks bench/targets.py on made-up results in rounds: a row is met only
when every peer's ratio is, a table whose control is out never counts
towards a target, ranges and verdicts are over the files that count, and
the word count factor is read from the words table.

    python3 bench/test_targets.py
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TARGETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "targets.py")


def results(cases):
    """A rounds file from {(workload, contender, n): [ns per round]}."""
    return {"method": "rounds", "context": {"rounds": 3},
            "cases": [{"workload": w, "contender": c, "n": n, "iterations": 1, "ns_per_op": ns}
                      for (w, c, n), ns in cases.items()]}


def build(pr, bsd, gtree, copy=None, n=1000, w="build_shuffled"):
    """One table: pr_tree, its copy (the same as pr_tree unless given), bsd_rb
    and GTree, three rounds each."""
    return {(w, "pr_tree", n): pr, (w, "pr_tree (copy)", n): copy or pr,
            (w, "bsd_rb", n): bsd, (w, "GTree", n): gtree}


def run(files, words=None):
    """The markdown section for these files (each a dict of cases)."""
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for i, cases in enumerate(files):
            paths.append(os.path.join(d, "run%d.json" % i))
            with open(paths[-1], "w") as f:
                json.dump(results(cases), f)
        extra = []
        if words is not None:
            extra = ["--words", os.path.join(d, "words.md")]
            with open(extra[1], "w") as f:
                f.write(words)
        p = subprocess.run([sys.executable, TARGETS, "--markdown"] + extra + paths,
                           capture_output=True, text=True)
        if p.returncode:
            raise AssertionError(p.stderr)
        return p.stdout


def row(page, workload, n):
    """The cells of the C API row of a workload at n."""
    c_api = page.split("### C API")[1].split("###")[0]
    line = next(l for l in c_api.split("\n") if l.startswith("| %s | %s |" % (workload, n)))
    return [c.strip() for c in line.strip("|").split("|")][2:]


class Targets(unittest.TestCase):
    def test_a_row_is_met_when_every_peer_is(self):
        # bsd_rb: 1.10 and 1.20 against 1.15; GTree: 0.9 against 1.00.
        cases = [
            ({**build([110] * 3, [100] * 3, [200] * 3)}, "yes"),
            ({**build([120] * 3, [100] * 3, [200] * 3)}, "**no**"),
            ({**build([110] * 3, [100] * 3, [100] * 3)}, "**no**"),
        ]
        for c, met in cases:
            with self.subTest(met=met, pr=c[("build_shuffled", "pr_tree", 1000)][0],
                              gtree=c[("build_shuffled", "GTree", 1000)][0]):
                self.assertEqual(row(run([c]), "build_shuffled", "1e3")[-1], met)

    def test_a_noisy_table_counts_in_no_range(self):
        quiet = build([110] * 3, [100] * 3, [200] * 3)
        # Its copy 30 % slower, and a ratio to bsd_rb that would miss.
        noisy = build([200] * 3, [100] * 3, [200] * 3, copy=[260] * 3)
        cells = row(run([quiet, noisy]), "build_shuffled", "1e3")
        self.assertEqual(cells, ["1.10 (≤ 1.15)", "0.55 (≤ 1.00)", "yes"])
        cells = row(run([noisy]), "build_shuffled", "1e3")
        self.assertEqual(cells, ["withheld: control 1.30", "withheld: control 1.30", "–"])

    def test_the_range_is_over_the_files_and_the_verdict_says_how_many(self):
        a = build([100] * 3, [100] * 3, [200] * 3)
        b = build([130] * 3, [100] * 3, [200] * 3)
        page = run([a, b])
        self.assertEqual(row(page, "build_shuffled", "1e3"),
                         ["1.00–1.30 (≤ 1.15)", "0.50–0.65 (≤ 1.00)", "**1 of 2**"])
        self.assertIn("C API: 0 of 1 rows met", page)

    def test_the_word_count_factor_comes_from_its_table(self):
        table = ("| input | contender | seconds | ÷ prtree words | peak MB |\n"
                 "|---|---|---|---|---|\n"
                 "| 5,000,000 distinct words (45 MB) | prtree words | 10.00 | 1.00 | 382 |\n"
                 "| 5,000,000 distinct words (45 MB) | std::map counter | %s | %s | 441 |\n"
                 "| Zipf text (20 MB) | std::map counter | 1.02 | 9.99 | 7 |\n")
        a = build([100] * 3, [100] * 3, [200] * 3)
        for seconds, factor, verdict in (("14.40", "1.44", "**missed**"),
                                         ("16.00", "1.60", "met")):
            with self.subTest(factor=factor):
                page = run([a], words=table % (seconds, factor))
                self.assertIn("%s times faster" % factor, page)
                self.assertIn(verdict, page.split("### prtree words")[1])


if __name__ == "__main__":
    unittest.main()
