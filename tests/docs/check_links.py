#!/usr/bin/env python3
"""Every relative link of the README and docs/ names a file that exists, and
every #anchor names a heading of the page it points into.

    check_links.py SOURCE_DIR
"""
import re
import sys
import unittest
from pathlib import Path
from urllib.parse import unquote

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def without_code(text):
    """The page's lines outside fenced blocks, with inline code taken out."""
    lines, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        lines.append("" if fenced else re.sub(r"`[^`]*`", "", line))
    return lines


def anchors(text):
    """GitHub's anchors for the headings of a page: lower case, punctuation
    dropped, blanks as hyphens, a repeated one numbered."""
    seen, result = {}, set()
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if not match:
            continue
        slug = match.group(2).strip().lower()
        slug = re.sub(r"[^\w\- ]", "", slug).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def broken_links(page, root):
    """The links of one page that lead nowhere, each with the reason."""
    text = page.read_text(encoding="utf-8")
    problems = []
    for number, line in enumerate(without_code(text), start=1):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # a URL, not ours to check
            path_part, _, anchor = target.partition("#")
            where = f"{page.relative_to(root)}:{number}: {target}"
            dest = (page.parent / unquote(path_part)).resolve() if path_part else page
            if not dest.exists():
                problems.append(f"{where}: no such file")
            elif anchor:
                if dest.suffix != ".md":
                    problems.append(f"{where}: an anchor into a file that is not a page")
                elif anchor not in anchors(dest.read_text(encoding="utf-8")):
                    problems.append(f"{where}: no such heading in {dest.name}")
    return problems


def pages(root):
    return [root / "README.md", *sorted((root / "docs").glob("*.md"))]


class CheckerTest(unittest.TestCase):
    """The checker itself, on pages of its own: it must find what is broken."""

    def test_anchors_follow_github(self):
        text = "# The command line: ardenza-cli\n## A module's own speed\n## `-b auto`\n## Notes\n## Notes\n"
        self.assertEqual(anchors(text),
                         {"the-command-line-ardenza-cli", "a-modules-own-speed", "-b-auto", "notes", "notes-1"})

    def test_headings_in_code_blocks_are_none(self):
        self.assertEqual(anchors("```\n# not a heading\n```\n# Real\n"), {"real"})

    def test_broken_links_are_found(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "docs").mkdir()
            (root / "docs" / "a.md").write_text("# Here\n", encoding="utf-8")
            (root / "README.md").write_text(
                "[ok](docs/a.md#here) [self](#top)\n# Top\n[gone](docs/b.md) [bad](docs/a.md#there)\n"
                "`[code](docs/c.md)`\n```\n[fenced](docs/d.md)\n```\n[web](https://example.org/x)\n",
                encoding="utf-8")
            problems = broken_links(root / "README.md", root)
            self.assertEqual(len(problems), 2, problems)
            self.assertIn("docs/b.md: no such file", problems[0])
            self.assertIn("docs/a.md#there: no such heading", problems[1])


def main():
    root = Path(sys.argv.pop(1)).resolve()
    checker = unittest.main(exit=False, verbosity=0).result
    if not checker.wasSuccessful():
        return 1
    problems = [p for page in pages(root) for p in broken_links(page, root)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
