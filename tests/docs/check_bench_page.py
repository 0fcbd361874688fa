#!/usr/bin/env python3
"""make bench writes its figures into docs/benchmarks.md itself: the page has
the marks of every part that scripts/bench runs, and scripts/bench-page puts
a run's figures between one part's marks, with its date, machine, commit and
command, leaving the rest of the page as it was.

    check_bench_page.py SOURCE_DIR
"""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = None


def parts_of_bench():
    script = (ROOT / "scripts/bench").read_text(encoding="utf-8")
    return re.search(r"^parts=\(([^)]*)\)$", script, re.MULTILINE)[1].split()


def write(page, part, figures, folder):
    figures_file = Path(folder) / "figures.txt"
    figures_file.write_text(figures, encoding="utf-8")
    return subprocess.run(["python3", ROOT / "scripts/bench-page", page, part, figures_file, "--started",
                           "1797465600", "--load-at-start", "1.50", "--command", "make bench BENCH_ARGS=x"],
                          capture_output=True, text=True)


def between(text, part):
    return text.split(f"<!-- figures: {part} -->\n")[1].split(f"<!-- end of figures: {part} -->\n")[0]


class BenchPageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.page = Path(self.folder.name) / "benchmarks.md"
        self.page.write_text((ROOT / "docs/benchmarks.md").read_text(encoding="utf-8"), encoding="utf-8")

    def tearDown(self):
        self.folder.cleanup()

    def test_the_page_has_marks_for_every_part(self):
        text = self.page.read_text(encoding="utf-8")
        for part in parts_of_bench():
            self.assertEqual(text.count(f"<!-- figures: {part} -->\n"), 1, part)
            self.assertEqual(text.count(f"<!-- end of figures: {part} -->\n"), 1, part)

    def test_a_part_is_written_and_the_rest_kept(self):
        before = self.page.read_text(encoding="utf-8")
        for figures in ("first run  1.000 ms\n", "second run  2.000 ms\n"):
            result = write(self.page, "records", figures, self.folder.name)
            self.assertEqual(result.returncode, 0, result.stderr)
        after = self.page.read_text(encoding="utf-8")
        written = between(after, "records")
        self.assertIn("```\nsecond run  2.000 ms\n```\n", written)
        self.assertNotIn("first run", written)
        self.assertRegex(written, r"^Run of 2026-12-17 00:00 UTC \(\d+ min\), commit [0-9a-f]{12}"
                                  r"( with changes not committed)?, `make bench BENCH_ARGS=x`; .+ cores, .+; "
                                  r"load average 1.50 at the start, [\d.]+ at the end:\n")
        for part in set(parts_of_bench()) - {"records"}:
            self.assertEqual(between(after, part), between(before, part), part)
        self.assertEqual(after.split("<!-- figures: records -->")[0], before.split("<!-- figures: records -->")[0])

    def test_nothing_printed_or_no_marks_change_nothing(self):
        before = self.page.read_text(encoding="utf-8")
        self.assertNotEqual(write(self.page, "records", "  \n", self.folder.name).returncode, 0)
        self.assertNotEqual(write(self.page, "no-such-part", "a figure\n", self.folder.name).returncode, 0)
        self.assertEqual(self.page.read_text(encoding="utf-8"), before)


if __name__ == "__main__":
    ROOT = Path(sys.argv.pop(1)).resolve()
    unittest.main()
