"""One boot of the rig: the module emulator on a host pty, wired to QEMU's FTDI chip in
the guest, the build's ardenza-cli run in the guest, and the checks a boot's scenarios make.

    run BOOT ARDENZA_CLI ARDENZA_SIM   (BOOT: a boot_*.py file's name without boot_ and .py)

ARDENZA_RIG_WINDOW names the ardenza-rig-window program for the window's scenario.

Exit status 0 when every check holds, 1 otherwise, 77 (CTest's skip) when QEMU or the
guest's cache is missing and CI is not "true"; in CI a missing rig is a failure."""
import importlib
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import traceback

import guest as guests

SKIPPED = 77
ADAPTER_SERIAL = "RIG0001"
USB_NAME = f"usb:0403:6001:{ADAPTER_SERIAL}"
ADAPTER_SYSFS = "/sys/bus/usb-serial/devices/ttyUSB0"


class Emulator:
    """ardenza-sim on a host pty; its standard input takes modules out and puts them in."""

    def __init__(self, program: str, work: pathlib.Path, *options: str):
        self.log = work / f"sim-{len(list(work.glob('sim-*.log')))}.log"
        self.process = subprocess.Popen([program, "--verbose", *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.pty = self.process.stdout.readline().strip()
        self.process.stdout.readline()  # ARDENZA_COM1=...
        self.frames = 0
        self.counted = threading.Condition()
        threading.Thread(target=self._log_frames, daemon=True).start()

    def _log_frames(self) -> None:
        """Keeps --verbose's lines and counts the frames that arrive, answered or not."""
        with self.log.open("w") as log:
            for line in self.process.stderr:
                log.write(line)
                log.flush()
                if line.startswith("rx "):
                    with self.counted:
                        self.frames += 1
                        self.counted.notify_all()

    def wait_frames(self, count: int, timeout: float = 30) -> bool:
        """True once COUNT more frames have arrived than when it was called."""
        with self.counted:
            wanted = self.frames + count
            return self.counted.wait_for(lambda: self.frames >= wanted, timeout)

    def say(self, line: str) -> None:
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Checks:
    def __init__(self):
        self.failed = []

    # On stderr, so that a boot's standard output holds only what it measures (boot_bench.py).
    def expect(self, name: str, holds: bool, detail: object = "") -> bool:
        print(("ok      " if holds else "FAILED  ") + name, file=sys.stderr, flush=True)
        if not holds:
            print(f"        {detail}", file=sys.stderr, flush=True)
            self.failed.append(name)
        return holds


class Rig:
    """What a boot's scenarios work with: the guest, the emulators, ardenza-cli in the guest."""

    def __init__(self, cli: str, sim: str, work: pathlib.Path):
        self.cli_program, self.sim_program, self.work = cli, sim, work
        self.checks = Checks()
        self.emulators = []
        self.jobs = []
        self.guest = guests.Guest(work)

    def emulator(self, *options: str) -> Emulator:
        emulator = Emulator(self.sim_program, self.work, *options)
        self.emulators.append(emulator)
        return emulator

    def boot(self, emulator: Emulator) -> None:
        self.guest.boot(emulator.pty, ADAPTER_SERIAL)
        print(f"booted in {self.guest.boot_seconds:.1f} s", file=sys.stderr, flush=True)
        self.by_path = self.link("by-path")

    def unplug(self) -> None:
        self.guest.unplug()
        self.guest.run("udevadm settle")

    def plug(self, emulator: Emulator) -> bool:
        """The adapter plugged into the same socket, on EMULATOR's line; true once udev named it."""
        self.guest.plug(emulator.pty, ADAPTER_SERIAL)
        named = self.guest.run(f"udevadm wait --timeout=20 {self.by_path} && udevadm settle")
        return self.checks.expect("the adapter is back", named.status == 0, named)

    def replug(self, emulator: Emulator) -> bool:
        self.unplug()
        return self.plug(emulator)

    def node(self, name: str) -> str:
        return self.guest.run(f"readlink -f {name}").out.strip()

    def cli_command(self, arguments: str) -> str:
        return f"exec {shlex.quote(self.cli_program)} --records none {arguments}"

    def cli(self, arguments: str, user: str = "rig", timeout: float = 60) -> guests.Result:
        return self.guest.run(self.cli_command(arguments), user, timeout)

    def start_cli(self, arguments: str, user: str = "rig") -> guests.Job:
        return self.start(self.cli_command(arguments), user)

    def start(self, command: str, user: str = "root") -> guests.Job:
        """A command left running, its lines watched; ended with its scenario at the latest."""
        job = self.guest.start(command, user, watch=True)
        self.jobs.append(job)
        return job

    def scenario(self, scenario) -> None:
        """One scenario; one that breaks off counts as failed, and what it started is ended,
        so that the next starts from a quiet guest."""
        print(f"-- {scenario.__name__}", file=sys.stderr, flush=True)
        try:
            scenario(self)
        except Exception:
            traceback.print_exc()
            self.checks.expect(f"{scenario.__name__} ran to its end", False)
        for job in self.jobs:
            if job.running():
                self.guest.run(f"kill -KILL {job.pid()}")
        self.jobs.clear()

    def profile(self, name: str, values_option: str) -> dict:
        """A profile on the results share (/rig/NAME in the guest), read from a module that holds
        VALUES_OPTION; the register values it holds."""
        holder = self.emulator("--registers", values_option)
        read = [self.cli_program, "--records", "none", "-p", holder.pty, "read"]
        subprocess.run(read + ["--format", "qcf", "-o", str(self.guest.results / name)], check=True)
        document = subprocess.run(read + ["--json"], check=True, capture_output=True, text=True).stdout
        holder.stop()
        return values(document)

    def sysfs(self, attribute: str) -> str:
        return self.guest.run(f"cat {ADAPTER_SYSFS}/{attribute}").out.strip()

    def link(self, folder: str) -> str:
        """The one name in /dev/serial/FOLDER, as a path."""
        names = self.guest.run(f"ls /dev/serial/{folder}").out.split()
        return f"/dev/serial/{folder}/{names[0]}" if len(names) == 1 else f"(names: {names})"

    def stop(self) -> None:
        self.guest.stop()
        for emulator in self.emulators:
            emulator.stop()


def registers(result: guests.Result) -> dict:
    """The values of a `--json read` or `get`, by register name; empty when there is no document."""
    return values(result.out)


def values(document: str) -> dict:
    try:
        port = json.loads(document)["ports"][0]
    except (ValueError, KeyError, IndexError):
        return {}
    return {register["name"]: register["value"] for register in port["registers"]}


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    boot = sys.argv[1]
    cli, sim = (os.path.abspath(program) for program in sys.argv[2:])  # the guest has no working directory of ours
    scenarios = importlib.import_module(f"boot_{boot}")
    work = pathlib.Path(tempfile.mkdtemp(prefix=f"ardenza-rig-{boot}-"))
    try:
        rig = Rig(cli, sim, work)
    except guests.RigMissing as missing:
        shutil.rmtree(work)
        if os.environ.get("CI") == "true":
            print(f"the rig is missing in CI: {missing}", file=sys.stderr)
            return 1
        print(f"skipped: {missing}", file=sys.stderr)
        return SKIPPED
    try:
        scenarios.run(rig)
    except Exception:
        traceback.print_exc()
        rig.checks.expect("the boot ran to its end", False)
    finally:
        rig.stop()
    if rig.checks.failed:
        print(f"{len(rig.checks.failed)} failed; the guest's console, QEMU's and the emulators' "
              f"logs are in {work}", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
