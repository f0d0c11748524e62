#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks bench/report.py on made-up results in rounds: ratios are medians
of per-round ratios, a table whose control is out of bounds never reaches
the page, and no page is written when every control is out.

    python3 bench/test_report.py
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report.py")


def results(cases):
    """A rounds file from {(workload, contender, n): [ns per round]}."""
    return {"method": "rounds",
            "context": {"rounds": 3, "seed": 1, "seconds": 1,
                        "load_avg_start": [1, 1, 1], "load_avg_end": [1, 1, 1]},
            "cases": [{"workload": w, "contender": c, "n": n, "iterations": 1, "ns_per_op": ns}
                      for (w, c, n), ns in cases.items()]}


def run(cases, *flags):
    """(exit status, page text or None, stderr)."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "bench_c_api.json")
        with open(src, "w") as f:
            json.dump(results(cases), f)
        out = os.path.join(d, "page.md")
        p = subprocess.run([sys.executable, REPORT, "--out", out, "--svg-dir", d] + list(flags)
                           + [src], capture_output=True, text=True)
        page = open(out).read() if os.path.exists(out) else None
        return p.returncode, page, p.stderr


def table(page, workload):
    """The lines of a workload's time table."""
    lines = page.split("\n")
    start = lines.index("### " + workload)
    body = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        body.append(line)
    return body


class Report(unittest.TestCase):
    # Two tables of one workload: at 1e3 the copy agrees with the library,
    # at 1e5 it is 30 % slower in every round.
    CASES = {
        ("lookup_present", "pr_tree", 1000): [10, 20, 40],
        ("lookup_present", "pr_tree (copy)", 1000): [10, 20, 40],
        ("lookup_present", "bsd_rb", 1000): [20, 10, 20],
        ("lookup_present", "pr_tree", 100000): [100, 100, 100],
        ("lookup_present", "pr_tree (copy)", 100000): [130, 130, 130],
        ("lookup_present", "bsd_rb", 100000): [100, 100, 100],
    }

    def test_ratio_is_the_median_of_the_rounds(self):
        # Per round 0.5, 2, 2: median 2, where the medians' ratio is 1.
        code, page, err = run(self.CASES)
        self.assertEqual(code, 0, err)
        row = next(l for l in table(page, "lookup_present") if l.startswith("| pr_tree |"))
        self.assertIn("| 20.0 | 2.00 |", row)

    def test_a_noisy_table_is_withheld_everywhere(self):
        code, page, err = run(self.CASES)
        self.assertEqual(code, 0, err)
        self.assertIn("lookup_present/1e5", err)
        head = table(page, "lookup_present")[0]
        self.assertIn("n=1e3", head)
        self.assertNotIn("n=1e5", head)
        self.assertIn("lookup_present at 1e5 (1.30)", page)
        self.assertIn("| lookup_present | 1e5 | withheld: control 1.30", page)
        self.assertIn("1 of the 2 tables with a control are withheld", page)

    def test_no_page_when_every_control_is_out(self):
        cases = dict(self.CASES)
        cases[("lookup_present", "pr_tree (copy)", 1000)] = [5, 10, 20]
        code, page, err = run(cases)
        self.assertEqual(code, 3)
        self.assertIsNone(page)
        self.assertIn("every control is outside", err)

    def test_a_draft_keeps_the_noisy_table_and_says_so(self):
        code, page, err = run(self.CASES, "--draft")
        self.assertEqual(code, 0, err)
        self.assertTrue(page.startswith("# Benchmarks\n\n> **Draft, not to be committed:**"))
        self.assertIn("n=1e5", table(page, "lookup_present")[0])

    def test_the_limit_is_a_flag(self):
        code, page, err = run(self.CASES, "--control-limit", "0.35")
        self.assertEqual(code, 0, err)
        self.assertIn("n=1e5", table(page, "lookup_present")[0])
        self.assertNotIn("withheld", page.split("## Controls")[0])


if __name__ == "__main__":
    unittest.main()
