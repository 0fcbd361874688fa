"""Figures for make bench, no targets: the rig's boot, and a Read All through the guest's
ftdi_sio beside the same Read All on a host pty. The emulator paces no line on either side,
so the difference is the USB stack, the driver and QEMU (which emulates no latency timer)."""
import json
import statistics
import subprocess
import time

RUNS = 5
SPEEDS = (2400, 115200)


def run(rig):
    rig.boot(rig.emulator())
    figure("the rig: QEMU started to a guest command", rig.guest.boot_seconds * 1000, None)
    for speed in SPEEDS:
        line = rig.emulator("--uart-speed", str(speed))
        rig.replug(line)
        guest = reads(lambda: rig_read(rig, speed))
        host_line = rig.emulator("--uart-speed", str(speed))
        host = reads(lambda: host_read(rig, host_line.pty, speed))
        figure(f"Read All at {speed} baud, guest ftdi_sio vs host pty", guest[0], host[0])
        figure("  the whole ardenza-cli program, start included", guest[1], host[1])


def reads(read) -> tuple:
    """Medians of the read's own time and of its whole program, in ms."""
    times = [read() for _ in range(RUNS)]
    return tuple(statistics.median(column) for column in zip(*times))


def rig_read(rig, speed: int) -> tuple:
    # The guest's own clock around the program, so that the console's round trip is left out.
    command = rig.cli_command(f"-b {speed} --json -p /dev/ttyUSB0 read").removeprefix("exec ")
    result = rig.guest.run(f"start=$(date +%s%N); {command}; echo $(( ($(date +%s%N) - start) / 1000 ))",
                           user="rig")
    document, _, micros = result.out.rpartition("}")
    return elapsed(document + "}"), int(micros) / 1000


def host_read(rig, pty: str, speed: int) -> tuple:
    started = time.monotonic()
    result = subprocess.run([rig.cli_program, "--records", "none", "-b", str(speed), "--json", "-p", pty, "read"],
                            capture_output=True, text=True, check=True)
    return elapsed(result.stdout), (time.monotonic() - started) * 1000


def elapsed(document: str) -> float:
    return json.loads(document)["ports"][0]["elapsed_ms"]


def figure(label: str, measured: float, reference) -> None:
    row = f"{label:<52}{measured:>10.3f} ms"
    if reference is not None:
        row += f"{reference:>11.3f} ms{measured / reference:>9.2f}x  (no target; medians of {RUNS})"
    print(row, flush=True)
