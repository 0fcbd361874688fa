#!/usr/bin/env python3
"""Checks that the libraries stack as the folders say: each links and includes
only what lies below it, the station engine without the command line, the board
with the fixture's state alone, and no cycle.

    check_layers.py SOURCE_DIR GRAPHVIZ_DOT

GRAPHVIZ_DOT is what `cmake --graphviz` wrote for the tree."""
import re
import sys
from pathlib import Path

# Built for every target alike: warnings and the version header.
EVERYWHERE = {"ardenza_warnings", "ardenza_version"}

# The rules are the table of the layers in the architecture page, stated
# there once: a row per library, its folder, and what each may or must reach.
LAYERS_PAGE = "docs/architecture.md"
COLUMNS = ["Library", "Folder", "May reach of ours", "Must link", "Never reaches", "May include"]


def names(cell):
    return set(re.findall(r"`([^`]+)`", cell))


def layers(source_dir):
    """The table's rows: (library, folder, may reach, must link, never
    reaches, may include), each a name or a set of names."""
    lines = (Path(source_dir) / LAYERS_PAGE).read_text(encoding="utf-8").splitlines()
    heading = "| " + " | ".join(COLUMNS) + " |"
    if heading not in lines:
        raise SystemExit(f"{LAYERS_PAGE} has no table headed {heading}")
    rows = []
    for line in lines[lines.index(heading) + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        library, folder = (next(iter(names(cell)), None) for cell in cells[:2])
        rows.append((library, folder and folder.removeprefix("src/"), *map(names, cells[2:])))
    return rows


def rules(source_dir):
    rows = layers(source_dir)
    return ({r[0]: r[2] for r in rows if r[0]}, {r[0]: r[3] for r in rows if r[0] and r[3]},
            {r[0]: r[4] for r in rows if r[0] and r[4]}, {r[1]: r[5] for r in rows if r[1]})


EDGE = re.compile(r'^\s*"node\d+" -> "node\d+".*// (\S+) -> (\S+)\s*$')
# A library's own compiled resources, which CMake shows as a target of their own.
RESOURCES = re.compile(r"_resources_\d+$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"]+)"', re.MULTILINE)


def edges_of(dot_file):
    graph = {}
    for line in Path(dot_file).read_text().splitlines():
        match = EDGE.match(line)
        if match and not RESOURCES.search(match[2]):
            graph.setdefault(match[1], set()).add(match[2])
    return graph


def reach(graph, start):
    seen, todo = set(), [start]
    while todo:
        for target in graph.get(todo.pop(), ()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


def cycles(graph, ours):
    found = []
    for target in ours:
        if target in reach(graph, target):
            found.append(target)
    return found


def link_problems(graph, may_link, must_link, never_link):
    problems = []
    ours = {name for name in graph if name.startswith("ardenza")} | set(may_link)
    for library, allowed in may_link.items():
        if library not in graph and library not in {t for ts in graph.values() for t in ts}:
            problems.append(f"{library}: not a target")
            continue
        reached = reach(graph, library)
        for target in sorted((reached & ours) - allowed - EVERYWHERE):
            problems.append(f"{library} reaches {target}")
        for target in sorted(reached & never_link.get(library, set())):
            problems.append(f"{library} reaches {target}")
    for library, needed in must_link.items():
        for target in sorted(needed - graph.get(library, set())):
            problems.append(f"{library} does not link {target}")
    for target in cycles(graph, ours):
        problems.append(f"{target} is part of a cycle")
    return problems


def include_problems(source_dir, may_include):
    problems = []
    src = Path(source_dir) / "src"
    for folder, allowed in may_include.items():
        for source in sorted((src / folder).rglob("*")):
            if source.suffix not in {".h", ".cpp"}:
                continue
            for included_folder, header in INCLUDE.findall(source.read_text()):
                if included_folder in {folder, "ardenza"}:
                    continue
                if included_folder in allowed or f"{included_folder}/{header}" in allowed:
                    continue
                problems.append(f"{source.relative_to(source_dir)} includes {included_folder}/{header}")
    return problems


def main():
    source_dir, dot_file = sys.argv[1], sys.argv[2]
    may_link, must_link, never_link, may_include = rules(source_dir)
    problems = link_problems(edges_of(dot_file), may_link, must_link, never_link) + include_problems(
        source_dir, may_include)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
