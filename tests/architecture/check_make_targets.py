#!/usr/bin/env python3
"""make demo and make run build only the programs they start, with their
libraries: nothing of the tests, the benchmarks, the fuzz targets or a
program they do not start. What a make target builds is read from the
Makefile itself (make -n), what that needs from ninja's own graph of the
build folder, so no build runs.

    check_make_targets.py SOURCE_DIR BUILD_DIR
"""
import shlex
import subprocess
import sys
import unittest
from pathlib import Path

# make target: the programs it starts, by their path in the build folder.
STARTED = {
    "demo": {"src/app/ardenza-config", "sim/ardenza-sim"},
    "run": {"src/app/ardenza-config"},
}
PROGRAMS = {"src/app/ardenza-config", "sim/ardenza-sim", "src/cli/ardenza-cli"}
NEVER = ("tests/", "bench/", "fuzz/")


def ninja_targets(make_lines, build_dir):
    """The targets of the one `cmake --build` line that a make target runs;
    without --target it builds them all."""
    builds = [shlex.split(line) for line in make_lines if line.startswith("cmake --build ")]
    if len(builds) != 1:
        raise AssertionError(f"expected one cmake --build line, got {builds}")
    words = builds[0]
    if words[2] != str(build_dir):
        raise AssertionError(f"it builds in {words[2]}, not {build_dir}")
    return words[words.index("--target") + 1:] if "--target" in words else ["all"]


def ninja(build_dir, tool, *targets):
    return subprocess.run(["ninja", "-C", str(build_dir), "-t", tool, *targets],
                          check=True, capture_output=True, text=True).stdout


def files_of(query):
    """The files that `ninja -t query` names a phony target's inputs; -t inputs
    leaves them out."""
    files, phony = [], False
    for line in query.splitlines():
        if line.strip() == "input: phony":
            phony = True
        elif phony and line.startswith("    "):
            files.append(line.strip())
        else:
            phony = False
    return files


def needed(inputs, source_dir, build_dir):
    """Every file that ninja's inputs name, relative to the tree or the build."""
    result = set()
    for name in inputs:
        path = Path(name) if Path(name).is_absolute() else (build_dir / name).resolve()
        for root in (build_dir, source_dir):
            if path.is_relative_to(root):
                result.add(str(path.relative_to(root)))
                break
    return result


def problems(make_target, files):
    found = [f for f in sorted(files) if f.startswith(NEVER)]
    found += [f"{p} (not started by make {make_target})" for p in sorted(PROGRAMS & files - STARTED[make_target])]
    found += [f"{p} is not built" for p in sorted(STARTED[make_target] - files)]
    return found


class RulesTest(unittest.TestCase):
    """The rules on made-up answers: they must catch a build of everything."""

    def test_no_target_means_all(self):
        self.assertEqual(ninja_targets(["scripts/install-deps build", "cmake --build b"], Path("b")), ["all"])

    def test_targets_are_read(self):
        self.assertEqual(ninja_targets(["cmake --build b --target x y"], Path("b")), ["x", "y"])

    def test_a_test_or_a_program_not_started_is_found(self):
        files = STARTED["run"] | {"tests/app/test_numeric_fields", "sim/ardenza-sim"}
        self.assertEqual(len(problems("run", files)), 2)
        self.assertEqual(problems("demo", STARTED["demo"] | {"src/app/libardenza_app.a"}), [])


def main():
    source_dir, build_dir = (Path(a).resolve() for a in sys.argv[1:3])
    del sys.argv[1:3]
    if not unittest.main(exit=False, verbosity=0).result.wasSuccessful():
        return 1
    failed = False
    for make_target in STARTED:
        lines = subprocess.run(["make", "-n", "-C", str(source_dir), make_target, f"BUILD_DIR={build_dir}"],
                               check=True, capture_output=True, text=True).stdout.splitlines()
        targets = ninja_targets(lines, build_dir)
        inputs = ninja(build_dir, "inputs", *targets).split() + files_of(ninja(build_dir, "query", *targets))
        files = needed(inputs, source_dir, build_dir)
        for problem in problems(make_target, files):
            print(f"make {make_target} builds {problem}")
            failed = True
        if not failed:
            print(f"make {make_target}: {' '.join(targets)}, {len(files)} files, none of a test or bench")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
