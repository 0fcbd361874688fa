"""The adapter pulled from the real driver in the middle of a read, and plugged back
while the old node is still held open."""
import json

from rig import registers

# Values a fresh module never holds, so that a read shows it reached the module plugged back.
MODULE_OPTION = "0x00=5,0x02=2,0x09=90"
MODULE = {"tx-channel": 5, "power": 2, "mtu": 90}


def run(rig):
    rig.boot(rig.emulator("--vanish-at-frame", "5"))
    rig.scenario(pull_in_the_middle_of_a_read)


def pull_in_the_middle_of_a_read(rig):
    expect = rig.checks.expect
    holder = rig.guest.start("exec 3</dev/ttyUSB0; exec sleep 600")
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
