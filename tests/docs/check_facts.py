#!/usr/bin/env python3
"""The facts that the docs state and the code defines (exit codes, limits,
defaults, speeds, versions) say what the code says: each is read from its
page and from the one place in the sources that defines it.

    check_facts.py SOURCE_DIR BUILD_DIR

The options of ardenza-sim and the commands of ardenza-cli are taken from
the programs' own --help.
"""
import re
import subprocess
import sys
import unittest
from pathlib import Path

KIB = 1024


def number(text):
    """A number as the docs write it: 4,096 or 16."""
    return int(text.replace(",", ""))


def expression(text):
    """A constant's value as the source writes it: 16 * 1024, 2 + 4 + 125."""
    if not re.fullmatch(r"[\d\s+*()]+", text):
        raise ValueError(f"not a plain constant: {text}")
    return eval(text)  # digits, blanks, + and * only


# (page, what the page says with the value as its group, how to read the
# value there, source file, the definition with the value as its group, how
# to read it there)
FACTS = [
    ("docs/command-line.md", r"`--timeout MS` \(default (\d+)\)", number,
     "src/registers/LineDefaults.h", r"ReplyTimeLimitMs = (\d+);", number),
    ("docs/command-line.md", r"`--retries N` \(default (\d+);", number,
     "src/registers/LineDefaults.h", r"DefaultRetries = (\d+);", number),
    ("docs/command-line.md", r"`-b/--baud` \([\d, ]+ or `auto`, default (\d+);", number,
     "src/registers/LineDefaults.h", r"FactoryLineSpeed = (\d+);", number),
    ("docs/command-line.md", r"`-b/--baud` \(([\d, ]+) or `auto`", lambda t: [int(s) for s in t.split(",")],
     "src/registers/LineDefaults.h", r"moduleLineSpeeds\{([\d,\s]+)\}", lambda t: [int(s) for s in t.split(",")]),
    ("docs/window.md", r"The window starts at COM 1 and ([\d.]+) baud", str,
     "src/registers/LineDefaults.h", r"lineSpeeds\{\{\s*\{\"([\d.]+)\"", str),
    ("docs/window.md", r"`CMB_COM` offers COM 1 to COM (\d+)\.", number,
     "src/registers/LineDefaults.h", r"ComPortCount = (\d+);", number),
    ("docs/board.md", r"keeps at most (\d+) connections at once", number,
     "src/board/ConnectionLimits.h", r"maxConnections = ([^;]+);", expression),
    ("docs/board.md", r"a head over (\d+) KiB 431", lambda t: number(t) * KIB,
     "src/board/ConnectionLimits.h", r"maxHeadBytes = ([^;]+);", expression),
    ("docs/board.md", r"whole request head within (\d+) s of its start", lambda t: number(t) * 1000,
     "src/board/ConnectionLimits.h", r"headTimeoutMs = ([^;]+);", expression),
    ("docs/board.md", r"read from the store (\d+) records at a time", number,
     "src/board/RecordPieces.h", r"PieceRows = (\d+);", number),
    ("docs/board.md", r"a list of more than (\d+,\d+)\s+records", number,
     "src/board/RecordsParameters.h", r"KeptLimit = (\d+);", number),
    ("docs/board.md", r"A list \(`limit`\) is at most (\d+,\d+) records", number,
     "src/board/RecordsParameters.h", r"MaxLimit = (\d+);", number),
    ("docs/board.md", r"once less than (\d+) KiB of the answer is unsent", lambda t: number(t) * KIB,
     "src/board/StreamedReply.h", r"LowWaterBytes = ([^;]+);", expression),
    ("docs/board.md", r"go to (\w+) threads with a store connection each", lambda t: ["one", "two", "three"].index(t) + 1,
     "src/board/QueryPool.h", r"int threads = (\d+);", number),
    ("docs/board.md", r"when (\d+) new\s+ones wait", number,
     "src/board/QueryPool.h", r"int mostWaiting = (\d+);", number),
    ("docs/board.md", r"kept \(at most (\d+,\d+) groups", number,
     "src/board/SummaryGroups.h", r"MostKept = (\d+);", number),
    ("docs/board.md", r"a question that runs longer than (\d+) s", lambda t: number(t) * 1000,
     "src/board/QueryPool.h", r"int statementLimitMs = (\d+);", number),
    ("docs/board.md", r"At most (\d+) event connections", number,
     "src/board/EventHub.h", r"maxClients = ([^;]+);", expression),
    ("docs/board.md", r"sent nothing while (\d+) KiB wait", lambda t: number(t) * KIB,
     "src/board/EventHub.h", r"highWaterBytes = ([^;]+);", expression),
    ("docs/board.md", r"is dropped within (\d+) s of\s+its last read", lambda t: number(t) * 1000,
     "src/board/EventHub.h", r"stallTimeoutMs = ([^;]+);", expression),
    ("docs/board.md", r"masked and whole \(at most (\d+) bytes\)", number,
     "src/board/WebSocketFrame.h", r"MaxClientFrameBytes = ([^;]+);",
     lambda t: expression(t.replace("MaxControlPayload", "125"))),
    ("docs/board.md", r"a control frame split or over (\d+) bytes", number,
     "src/board/WebSocketFrame.h", r"MaxControlPayload = ([^;]+);", expression),
    ("docs/production-line.md", r"the newest (\d+) records, and \*\*Older records\*\*", number,
     "src/board/RecordsParameters.h", r"DefaultLimit = (\d+);", number),
    ("docs/production-line.md", r"the last (\d+) days by day unless", number,
     "src/board/RecordsParameters.h", r"DefaultDays = (\d+);", number),
    ("docs/production-line.md", r"by hour at most (\d+) days", number,
     "src/board/RecordsParameters.h", r"MostHourDays = (\d+);", number),
    ("docs/production-line.md", r"by day at most (\d+)\)", number,
     "src/board/RecordsParameters.h", r"MostDays = (\d+);", number),
    ("docs/production-line.md", r"listed record \(the last ([\d,]+)\)", number,
     "src/board/WrittenRecords.h", r"MostKept = (\d+);", number),
    ("docs/production-line.md", r"`postgresql://(\[user@\][^`]+)`", str,
     "src/records/connection/StoreLocation.cpp", r'QStringLiteral\("(\[user@\][^"]+)"\)', str),
    ("docs/records.md", r"the tables of this version are version (\d+)", number,
     "src/records/store/RecordSchema.h", r"constexpr int Version = (\d+);", number),
    ("docs/records.md", r"which version (\d+) may still write", number,
     "src/records/store/RecordSchema.h", r"constexpr int WritableFrom = (\d+);", number),
]

# The exit statuses: every code the program has is in the page's table, and
# nothing else.
EXIT_CODES = ("docs/command-line.md", r"^\| (\d+) \|", "src/cli/ExitCode.h", r"^\s+\w+ =\s*(\d+),")


def flowing(text):
    """Prose as one line, so a fact may break across the page's lines."""
    return re.sub(r"\s+", " ", text)


def found(text, pattern, read, where):
    matches = re.findall(pattern, text, re.MULTILINE)
    if len(matches) != 1:
        raise AssertionError(f"{where}: {len(matches)} places match {pattern!r}, not one")
    return read(matches[0])


def problems(root):
    result = []
    for page, said, read_said, source, defined, read_defined in FACTS:
        try:
            in_page = found(flowing((root / page).read_text(encoding="utf-8")), said, read_said, page)
            in_code = found((root / source).read_text(encoding="utf-8"), defined, read_defined, source)
        except (AssertionError, ValueError) as problem:
            result.append(str(problem))
            continue
        if in_page != in_code:
            result.append(f"{page} says {in_page} where {source} defines {in_code} ({said!r})")
    page, row, source, code = EXIT_CODES
    in_page = sorted(int(c) for c in re.findall(row, (root / page).read_text(encoding="utf-8"), re.MULTILINE))
    in_code = sorted(int(c) for c in re.findall(code, (root / source).read_text(encoding="utf-8"), re.MULTILINE))
    if in_page != in_code:
        result.append(f"{page} lists the exit statuses {in_page}, {source} defines {in_code}")
    return result


# Names a program's --help lists, against the names a page's table gives.
HELP_LISTS = [
    ("docs/emulator.md", r"^\| `(--[\w-]+)", "sim/ardenza-sim", r"^\s+(?:-\w, )?(--[\w-]+)",
     {"--help", "--help-all"}),
    ("docs/command-line.md", r"^\| `([a-z]+)[ `]", "src/cli/ardenza-cli",
     r"(?s)Subcommands:\n(.*?)\n\n", set()),
]


def listed_by_help(output, pattern):
    """The names in the help's options, or in its Subcommands section."""
    if pattern.startswith("(?s)"):
        section = re.search(pattern, output)
        return set(re.findall(r"^  (\S+)", section[1], re.MULTILINE)) if section else set()
    return set(re.findall(pattern, output, re.MULTILINE))


def help_problems(root, build_dir):
    result = []
    for page, row, program, pattern, ignored in HELP_LISTS:
        output = subprocess.run([build_dir / program, "--help"], capture_output=True, text=True).stdout
        in_help = listed_by_help(output, pattern) - ignored
        in_page = set(re.findall(row, (root / page).read_text(encoding="utf-8"), re.MULTILINE))
        if not in_help:
            result.append(f"{program} --help lists nothing that {pattern!r} finds")
        elif in_page != in_help:
            result.append(f"{page} lacks {sorted(in_help - in_page)} and has {sorted(in_page - in_help)} "
                          f"against {program} --help")
    return result


class CheckerTest(unittest.TestCase):
    ROOT = None

    def test_a_changed_constant_is_found(self):
        import shutil
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            copy = Path(folder)
            for name in {f[0] for f in FACTS} | {f[3] for f in FACTS} | {EXIT_CODES[0], EXIT_CODES[2]}:
                (copy / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy(self.ROOT / name, copy / name)
            already = set(problems(copy))  # the tree's own, which main() reports
            defaults = copy / "src/registers/LineDefaults.h"
            defaults.write_text(re.sub(r"ReplyTimeLimitMs = \d+;", "ReplyTimeLimitMs = 7;", defaults.read_text()))
            codes = copy / "src/cli/ExitCode.h"
            codes.write_text(codes.read_text().replace("Busy = 75,", "Busy = 76,"))
            found_problems = [p for p in problems(copy) if p not in already]
            self.assertEqual(len(found_problems), 2, found_problems)
            self.assertIn("where src/registers/LineDefaults.h defines 7", found_problems[0])
            self.assertIn("defines [0, 1, 64, 65, 66, 69, 74, 76, 77, 78, 130]", found_problems[1])

    def test_help_lists(self):
        options = "Options:\n  -h, --help   Displays help.\n  --count <n>  Emulate.\n  --speed-fixed  Answer.\n"
        self.assertEqual(listed_by_help(options, HELP_LISTS[0][3]), {"--help", "--count", "--speed-fixed"})
        commands = "Options:\n  -p,--port PORT\n\nSubcommands:\n  ports   The ports\n  read    All\n\nPORT is\n"
        self.assertEqual(listed_by_help(commands, HELP_LISTS[1][3]), {"ports", "read"})

    def test_constants(self):
        self.assertEqual(expression("16 * 1024"), 16384)
        self.assertEqual(number("4,096"), 4096)
        with self.assertRaises(ValueError):
            expression("__import__('os')")


def main():
    root, build_dir = Path(sys.argv.pop(1)).resolve(), Path(sys.argv.pop(1)).resolve()
    CheckerTest.ROOT = root
    if not unittest.main(exit=False, verbosity=0).result.wasSuccessful():
        return 1
    found_problems = problems(root) + help_problems(root, build_dir)
    for problem in found_problems:
        print(problem)
    return 1 if found_problems else 0


if __name__ == "__main__":
    sys.exit(main())
