#!/usr/bin/env python3
"""The README's three first steps, run as written against the emulator: the
commands are the fenced blocks that begin with `# first-steps: NAME`, taken
from the README itself. The emulator is started and its COM lines exported as
the README tells a reader to.

    check_first_steps.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

MARK = re.compile(r"^# first-steps: (\S+)\s*$")
FENCE = re.compile(r"^\s*```")
# How long a step may take to show its success before it counts as failed.
PATIENCE_S = 60


def first_steps(readme_text):
    """Each marked block's commands, by the name of its path, in order."""
    steps, block, inside, opening = {}, None, False, False
    for line in readme_text.splitlines():
        text = line.strip()
        if FENCE.match(line):
            inside, opening, block = not inside, not inside, None
        elif opening:
            opening = False
            if mark := MARK.match(text):
                block = []
                steps.setdefault(mark[1], []).append(block)
        elif block is not None and text and not text.startswith("#"):
            block.append(text)
    return steps


class Lines:
    """A process's output, a line at a time, waited for with a deadline. Read
    from the descriptor itself, so that nothing waits unseen in a buffer."""

    def __init__(self, stream):
        self.fd, self.seen, self.rest = stream.fileno(), [], b""

    def until(self, pattern, count=1):
        deadline = time.monotonic() + PATIENCE_S
        while len(found := [line for line in self.seen if re.search(pattern, line)]) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"no {count} lines matching {pattern!r} in: {self.seen}")
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise AssertionError(f"ended before {count} lines matching {pattern!r}: {self.seen}")
            *lines, self.rest = (self.rest + chunk).split(b"\n")
            self.seen += [line.decode(errors="replace") for line in lines]
        return found


def held_by_another(device):
    """Whether a live process holds QSerialPort's lock file of this device."""
    lock = Path("/var/lock", "LCK.." + Path(device).relative_to("/dev").as_posix().replace("/", "_"))
    try:
        os.kill(int(lock.read_text().split()[0]), 0)
    except (OSError, ValueError, IndexError):
        return False  # no lock, or a stale one, which QLockFile takes over
    return True


class Reader:
    """A folder of a reader's own: home, records, working folder."""

    def __init__(self, build_dir):
        self.folder = tempfile.TemporaryDirectory()
        self.work = Path(self.folder.name)
        self.env = dict(os.environ)
        programs = [build_dir / "src/app", build_dir / "src/cli", build_dir / "sim"]
        self.env["PATH"] = os.pathsep.join([str(p) for p in programs] + [self.env.get("PATH", "")])
        for name, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "run")):
            (self.work / sub).mkdir(mode=0o700)
            self.env[name] = str(self.work / sub)
        self.env.pop("ARDENZA_RECORDS", None)
        self.processes = []

    def start(self, command, **options):
        process = subprocess.Popen(command, cwd=self.work, env=self.env, text=True, **options)
        self.processes.append(process)
        return process

    def emulator(self, *arguments):
        """ardenza-sim started as the README says, its ARDENZA_COM lines exported.
        On a machine where other tests run, a program of theirs may still hold
        the lock file of a pty number that the kernel gave this emulator: the
        port would be busy for the whole run, so such ptys are not taken."""
        count = int(arguments[arguments.index("--count") + 1]) if "--count" in arguments else 1
        for _ in range(5):
            sim = self.start(["ardenza-sim", *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
            lines = Lines(sim.stdout).until(r"^ARDENZA_COM\d+=", count)
            devices = dict(line.partition("=")[::2] for line in lines)
            if not any(held_by_another(device) for device in devices.values()):
                self.env.update(devices)
                return sim
            sim.kill()
            sim.wait()
        raise AssertionError("every emulator started had a pty whose lock another program holds")

    def run(self, command):
        return subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=self.work, env=self.env,
                              text=True, capture_output=True, timeout=PATIENCE_S)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
        self.folder.cleanup()


def command_line(steps, reader, _):
    reader.emulator()
    (block,) = steps
    result = reader.run("\n".join(block))
    assert result.returncode == 0, f"exit {result.returncode}: {result.stdout}{result.stderr}"
    assert "written" in result.stdout and "same" in result.stdout, result.stdout
    assert (reader.work / "my-module.qcf").is_file()


def line(steps, reader, source_dir):
    reader.emulator("--count", "4")
    # The README copies it from the installed examples; the tree holds the same file.
    shutil.copy(source_dir / "examples/line.qcf", reader.work)
    station, records = steps
    (loop,) = station
    running = reader.start(["bash", "-c", "exec " + loop], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    said_lines = Lines(running.stderr)
    (said,) = said_lines.until(r"the board: http://127\.0\.0\.1:\d+/$")
    try:
        Lines(running.stdout).until(r"^COM\d .* module 1: ok, ", 4)
    except AssertionError as problem:
        raise AssertionError(f"{problem}; it said {said_lines.seen}") from None
    page = urllib.request.urlopen(said.rsplit(" ", 1)[1], timeout=PATIENCE_S).read().decode()
    assert "<title>Station board</title>" in page, page[:300]
    running.send_signal(signal.SIGINT)  # Ctrl-C
    assert running.wait(PATIENCE_S) == 0
    listed, summary = (reader.run(command) for command in records)
    assert listed.returncode == 0 and len(re.findall(r" line-1 .* passed ", listed.stdout)) == 4, listed
    assert summary.returncode == 0 and re.search(r"  4 +4 +0 +100\.0 %", summary.stdout), summary


def window(steps, reader, source_dir):
    """The window started as written, on an X server of its own, and its Read
    All pressed through the accessibility tree, as a screen reader would."""
    sim = reader.emulator("--verbose")
    xvfb = reader.start(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    (display,) = Lines(xvfb.stdout).until(r"^\d+$")
    bus = reader.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    (address,) = Lines(bus.stdout).until(r"^unix:")
    reader.env.update(DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS=address,
                      QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    reader.env.pop("AT_SPI_BUS_ADDRESS", None)
    # Asking for its address starts the accessibility bus; Qt only looks for it.
    assert reader.run("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                      "org.a11y.Bus.GetAddress").returncode == 0
    (block,) = steps
    (command,) = block
    reader.start(["bash", "-c", "exec " + command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    press = source_dir / "tests/docs/press_button.py"  # Debian's Python has the AT-SPI bindings
    deadline = time.monotonic() + PATIENCE_S
    while reader.run(f"/usr/bin/python3 {press} ardenza-config 'Read All'").returncode != 0:
        assert time.monotonic() < deadline, "no Read All button in the accessibility tree"
        time.sleep(0.2)  # the window is still coming up
    # Thirteen reads, one of each register, at the 2.400 baud the window starts at.
    reads = Lines(sim.stderr).until(r"^rx FF 02 FE [0-9A-F]{2} +\(line at 2400 baud\)", 13)
    assert len({read.split()[4] for read in reads}) == 13, reads


PATHS = {"window": window, "command-line": command_line, "line": line}


class ExtractionTest(unittest.TestCase):
    def test_marked_blocks_only_in_order(self):
        text = ("```sh\n# first-steps: a\none\n# a note\ntwo\n```\n```sh\nnot ours\n```\n"
                "```\n# first-steps: a\nthree\n```\n")
        self.assertEqual(first_steps(text), {"a": [["one", "two"], ["three"]]})


def main():
    source_dir, build_dir = (Path(a).resolve() for a in sys.argv[1:3])
    del sys.argv[1:3]
    if not unittest.main(exit=False, verbosity=0).result.wasSuccessful():
        return 1
    steps = first_steps((source_dir / "README.md").read_text(encoding="utf-8"))
    if set(steps) != set(PATHS):
        print(f"the README's first steps are {sorted(steps)}, not {sorted(PATHS)}")
        return 1
    failed = 0
    for name, check in PATHS.items():
        reader = Reader(build_dir)
        try:
            check(steps[name], reader, source_dir)
            print(f"{name}: ok")
        except (AssertionError, ValueError, subprocess.TimeoutExpired) as problem:
            print(f"{name}: {problem}")
            failed += 1
        finally:
            reader.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
