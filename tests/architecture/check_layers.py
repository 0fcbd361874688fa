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

# Each library of ours and the libraries of ours it may reach, directly or not.
MAY_LINK = {
    "ardenza_registers": set(),
    "ardenza_link": {"ardenza_registers"},
    "ardenza_profile": {"ardenza_registers"},
    "ardenza_wording": {"ardenza_link", "ardenza_registers"},
    "ardenza_records": set(),
    "ardenza_station_state": {"ardenza_records"},
    "ardenza_station": {"ardenza_station_state", "ardenza_link", "ardenza_profile", "ardenza_records",
                        "ardenza_registers", "ardenza_wording"},
    "ardenza_board": {"ardenza_station_state", "ardenza_records"},
    "ardenza_panels": {"ardenza_link", "ardenza_profile", "ardenza_registers", "ardenza_wording"},
    "ardenza_cli_lib": {"ardenza_station", "ardenza_station_state", "ardenza_board", "ardenza_link",
                        "ardenza_profile", "ardenza_records", "ardenza_registers", "ardenza_wording"},
}

# What each must link directly.
MUST_LINK = {
    "ardenza_station": {"ardenza_link", "ardenza_profile", "ardenza_records"},
    "ardenza_cli_lib": {"ardenza_station"},
    "ardenza_board": {"ardenza_station_state", "ardenza_records"},
}

# Outside libraries a layer must never reach.
NEVER_LINK = {
    "ardenza_station": {"CLI11::CLI11", "Qt6::Widgets", "Qt6::Gui", "Qt6::Network"},
    "ardenza_station_state": {"CLI11::CLI11", "Qt6::Widgets", "Qt6::Gui", "Qt6::Network"},
    "ardenza_board": {"CLI11::CLI11", "Qt6::Widgets", "Qt6::Gui"},
    "ardenza_records": {"CLI11::CLI11", "Qt6::Widgets", "Qt6::Gui"},
    "ardenza_cli_lib": {"Qt6::Widgets", "Qt6::Gui"},
}

# Each folder of src/ and what its sources may include of the others: a
# folder, or one header of it.
MAY_INCLUDE = {
    "registers": set(),
    "link": {"registers"},
    "profile": {"registers"},
    "wording": {"link", "registers"},
    "records": set(),
    "station": {"link", "profile", "records", "registers", "wording"},
    "board": {"records", "station/FixtureState.h", "station/FixtureSnapshot.h"},
    "panels": {"link", "profile", "registers", "wording"},
    "cli": {"station", "board", "link", "profile", "records", "registers", "wording"},
    "app": {"panels", "link", "profile", "registers", "wording"},
}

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


def link_problems(graph):
    problems = []
    ours = {name for name in graph if name.startswith("ardenza")} | set(MAY_LINK)
    for library, allowed in MAY_LINK.items():
        if library not in graph and library not in {t for ts in graph.values() for t in ts}:
            problems.append(f"{library}: not a target")
            continue
        reached = reach(graph, library)
        for target in sorted((reached & ours) - allowed - EVERYWHERE):
            problems.append(f"{library} reaches {target}")
        for target in sorted(reached & NEVER_LINK.get(library, set())):
            problems.append(f"{library} reaches {target}")
    for library, needed in MUST_LINK.items():
        for target in sorted(needed - graph.get(library, set())):
            problems.append(f"{library} does not link {target}")
    for target in cycles(graph, ours):
        problems.append(f"{target} is part of a cycle")
    return problems


def include_problems(source_dir):
    problems = []
    src = Path(source_dir) / "src"
    for folder, allowed in MAY_INCLUDE.items():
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
    problems = link_problems(edges_of(dot_file)) + include_problems(source_dir)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
