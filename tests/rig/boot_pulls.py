"""The adapter pulled from the real driver in the middle of a read, and plugged back
while the old node is still held open; pulled while apply --loop waits; and the window's
Write All through it."""
import json
import os

from boot_loop import pull_while_the_loop_waits
from rig import registers

# Values a fresh module never holds, so that a read shows it reached the module plugged back.
MODULE_OPTION = "0x00=5,0x02=2,0x09=90"
MODULE = {"tx-channel": 5, "power": 2, "mtu": 90}


def run(rig):
    rig.boot(rig.emulator("--vanish-at-frame", "5"))
    for scenario in (pull_in_the_middle_of_a_read, pull_while_the_loop_waits,
                     window_writes_all_through_the_adapter):
        rig.scenario(scenario)


def pull_in_the_middle_of_a_read(rig):
    expect = rig.checks.expect
    holder = rig.start("exec 3</dev/ttyUSB0; exec sleep 600")
    read = rig.cli(f"-p {rig.by_path} read")
    expect("a read cut by the pull exits 74 (device failed)", read.status == 74, read)
    expect("a read cut by the pull says where",
           "device-failed: the device failed during the read of" in read.err, read)
    rig.unplug()
    rig.plug(rig.emulator("--registers", MODULE_OPTION))
    expect("the adapter plugged back is ttyUSB1 while ttyUSB0 is held", rig.node(rig.by_path) == "/dev/ttyUSB1")
    for name in (rig.by_path, "COM1"):
        again = rig.cli(f"-p {name} --json read")
        device = json.loads(again.out)["ports"][0]["device"] if again.status == 0 else None
        expect(f"{name} follows the adapter to ttyUSB1", device == "/dev/ttyUSB1"
               and all(registers(again).get(register) == value for register, value in MODULE.items()),
               again)
    rig.guest.run(f"kill {holder.pid()}")
    holder.wait()


def window_writes_all_through_the_adapter(rig):
    """ardenza-rig-window: the real window, offscreen, loads a profile and clicks Write All."""
    expect = rig.checks.expect
    values = rig.profile("window.qcf", MODULE_OPTION)
    # The window starts at 9600 baud; this module answers at any speed.
    rig.replug(rig.emulator("--speed-fixed"))
    window = rig.guest.run(f"HOME=/tmp QT_QPA_PLATFORM=offscreen exec {os.environ['ARDENZA_RIG_WINDOW']} "
                           "/rig/window.qcf", user="rig")
    expect("the window's Write All through COM1 shows no box", window.status == 0, window)
    read = rig.cli("-p COM1 --json read")
    expect("the module holds what the window wrote", registers(read) == values, read)
