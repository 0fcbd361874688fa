#!/usr/bin/env python3
"""Checks that the targets stack as the table of layers says: each links and
includes only what lies below it, the station engine without the command line,
the board with the fixture's state alone, no cycle, no target of the build
without a row, and each folder's sources in the namespace named after it
(src/link: ardenza::link), another library's namespace opened only to declare
its classes ahead.

    check_layers.py SOURCE_DIR GRAPHVIZ_DOT [--add-link FROM TO]... [--add-include SOURCE HEADER]...
                    [--add-namespace SOURCE NAMESPACE]...

GRAPHVIZ_DOT is what `cmake --graphviz` wrote for the tree. --add-link,
--add-include and --add-namespace check the tree as if it had one more edge
or one more namespace holding a definition, so that a test can show each kind
of fault caught without editing the sources."""
import argparse
import re
import sys
from fnmatch import fnmatchcase
from pathlib import Path

# Built for every target alike: warnings and the version header.
EVERYWHERE = {"ardenza_warnings", "ardenza_version"}

# The rules are the table of the layers in the architecture page, stated
# there once: a row per target or pattern of targets, its folder, and what
# each may or must reach.
LAYERS_PAGE = "docs/architecture.md"
COLUMNS = ["Target", "Folder", "May reach of ours", "Must link", "Never reaches", "May include"]


def names(cell):
    return set(re.findall(r"`([^`]+)`", cell))


class Row:
    def __init__(self, cells):
        self.targets, folders, self.may_reach, self.must_link, self.never, self.may_include = map(names, cells)
        self.folder = next(iter(folders), None)

    def covers(self, target):
        return any(fnmatchcase(target, pattern) for pattern in self.targets)

    def may_reach_target(self, target):
        return any(fnmatchcase(target, pattern) for pattern in self.may_reach | EVERYWHERE)


def layers(source_dir):
    lines = (Path(source_dir) / LAYERS_PAGE).read_text(encoding="utf-8").splitlines()
    heading = "| " + " | ".join(COLUMNS) + " |"
    if heading not in lines:
        raise SystemExit(f"{LAYERS_PAGE} has no table headed {heading}")
    rows = []
    for line in lines[lines.index(heading) + 2:]:
        if not line.startswith("|"):
            break
        rows.append(Row([cell.strip() for cell in line.strip().strip("|").split("|")]))
    return rows


NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)", shape = (\w+) \];$')
EDGE = re.compile(r'^\s*"node\d+" -> "node\d+".*// (\S+) -> (\S+)\s*$')
# A library's own compiled resources, which CMake shows as a target of their own.
RESOURCES = re.compile(r"_resources_\d+$")
# CMake draws a plain library name it links (dl) as a library of unknown kind.
UNKNOWN_LIBRARY = "septagon"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"]+)"', re.MULTILINE)
# A namespace of ours opened at the top of a file, and what it holds up to its end.
NAMESPACE = re.compile(r"^namespace (ardenza(?:::\w+)*) \{\n(.*?)^\}", re.MULTILINE | re.DOTALL)
AHEAD = re.compile(r"(class|struct) \w+;")


class Graph:
    """The targets of the tree and what each links directly."""

    def __init__(self, dot_file, added_links):
        self.links, self.ours = {}, set()
        for line in Path(dot_file).read_text().splitlines():
            node, edge = NODE.match(line), EDGE.match(line)
            if node and "::" not in node[2] and node[3] != UNKNOWN_LIBRARY and not RESOURCES.search(node[2]):
                self.ours.add(node[2])
            if edge and not RESOURCES.search(edge[2]):
                self.links.setdefault(edge[1], set()).add(edge[2])
        for source, target in added_links:
            self.links.setdefault(source, set()).add(target)
            self.ours |= {name for name in (source, target) if "::" not in name}

    def reach(self, start):
        seen, todo = set(), [start]
        while todo:
            for target in self.links.get(todo.pop(), ()):
                if target not in seen:
                    seen.add(target)
                    todo.append(target)
        return seen


def link_problems(graph, rows):
    problems = []
    for target in sorted(graph.ours - EVERYWHERE):
        if not any(row.covers(target) for row in rows):
            problems.append(f"{target}: a target without a row in {LAYERS_PAGE}")
    for row in rows:
        for name in sorted(name for name in row.targets if not re.search(r"[*?\[]", name)):
            if name not in graph.ours:
                problems.append(f"{name}: not a target")
        for target in sorted(t for t in graph.ours if row.covers(t)):
            reached = graph.reach(target)
            for other in sorted(reached & graph.ours):
                if not row.may_reach_target(other):
                    problems.append(f"{target} reaches {other}")
            for other in sorted(reached & row.never):
                problems.append(f"{target} reaches {other}")
            for other in sorted(row.must_link - graph.links.get(target, set())):
                problems.append(f"{target} does not link {other}")
    for target in sorted(graph.ours):
        if target in graph.reach(target):
            problems.append(f"{target} is part of a cycle")
    return problems


def include_problems(source_dir, rows, added_includes):
    problems = []
    added = {}
    for source, header in added_includes:
        added.setdefault(source, []).append(tuple(header.split("/", 1)))
    for row in rows:
        if not row.folder:
            continue
        own = Path(row.folder).name
        for source in sorted((Path(source_dir) / row.folder).rglob("*")):
            if source.suffix not in {".h", ".cpp"}:
                continue
            relative = source.relative_to(source_dir).as_posix()
            for included_folder, header in INCLUDE.findall(source.read_text()) + added.get(relative, []):
                if included_folder in {own, "ardenza"}:
                    continue
                if included_folder in row.may_include or f"{included_folder}/{header}" in row.may_include:
                    continue
                problems.append(f"{relative} includes {included_folder}/{header}")
    return problems


def declared_namespaces(text):
    """The namespaces of ours the text defines something in."""
    for name, body in NAMESPACE.findall(text):
        lines = [line.strip() for line in body.splitlines() if line.strip() and not line.strip().startswith("//")]
        if not all(AHEAD.fullmatch(line) for line in lines):
            yield name


def namespace_problems(source_dir, rows, added_namespaces):
    problems = []
    added = {}
    for source, namespace in added_namespaces:
        added.setdefault(source, []).append(namespace)
    for row in rows:
        if not row.folder:
            continue
        own = "ardenza::" + Path(row.folder).name
        for source in sorted((Path(source_dir) / row.folder).rglob("*")):
            if source.suffix not in {".h", ".cpp"}:
                continue
            relative = source.relative_to(source_dir).as_posix()
            for namespace in [*declared_namespaces(source.read_text()), *added.get(relative, [])]:
                if namespace != own and not namespace.startswith(own + "::"):
                    problems.append(f"{relative} declares {namespace}")
    return problems


def problems(source_dir, dot_file, added_links=(), added_includes=(), added_namespaces=()):
    rows = layers(source_dir)
    return (link_problems(Graph(dot_file, added_links), rows) + include_problems(source_dir, rows, added_includes) +
            namespace_problems(source_dir, rows, added_namespaces))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir")
    parser.add_argument("dot_file")
    parser.add_argument("--add-link", nargs=2, action="append", default=[], metavar=("FROM", "TO"))
    parser.add_argument("--add-include", nargs=2, action="append", default=[], metavar=("SOURCE", "HEADER"))
    parser.add_argument("--add-namespace", nargs=2, action="append", default=[], metavar=("SOURCE", "NAMESPACE"))
    args = parser.parse_args()
    found = problems(args.source_dir, args.dot_file, args.add_link, args.add_include, args.add_namespace)
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
