"""ports, doctor and read through ftdi_sio by every name a port goes by, and the latency
timer as a user in dialout and with the example udev rule."""
import json
import pathlib

from rig import ADAPTER_SERIAL, ADAPTER_SYSFS, USB_NAME, registers

# Values a fresh module never holds, so that a read shows it reached this module.
MODULE = {"tx-channel": 4, "rx-channel": 2, "power": 1, "mtu": 100}
MODULE_OPTION = "0x00=4,0x01=2,0x02=1,0x09=100"
RULE = pathlib.Path(__file__).resolve().parents[2] / "examples/99-ftdi-low-latency.rules"


def run(rig):
    rig.boot(rig.emulator("--registers", MODULE_OPTION))
    for scenario in (names_reach_the_module, latency_timer_as_a_user_in_dialout,
                     udev_rule_lowers_the_timer_at_plug_in, auto_finds_the_modules_speed):
        rig.scenario(scenario)


def names_reach_the_module(rig):
    expect = rig.checks.expect
    names = {"device": "/dev/ttyUSB0", "by-path": rig.by_path, "by-id": rig.link("by-id"),
             "usb:VID:PID:SERIAL": USB_NAME, "COM n": "COM1"}
    expect("udev names the adapter by path", "usb-0:1:1.0-port0" in names["by-path"], names)
    expect("udev names the adapter by id", ADAPTER_SERIAL in names["by-id"], names)
    ports = rig.cli("ports")
    row = next((line for line in ports.out.splitlines() if "/dev/ttyUSB0" in line), "")
    expect("ports lists the adapter as COM1 with its names, serial number and driver",
           ports.status == 0 and row.startswith("COM1") and all(
               word in row for word in (names["by-path"].rsplit("/", 1)[1], names["by-id"].rsplit("/", 1)[1],
                                        "0403:6001", ADAPTER_SERIAL, "ftdi_sio")), ports)
    for form, name in names.items():
        doctor = rig.cli(f"doctor {name}")
        expect(f"doctor by {form}", doctor.status == 0 and "driver ftdi_sio" in doctor.out
               and "a module answers at 2400 baud" in doctor.out, doctor)
        read = rig.cli(f"-p {name} --json read")
        values = registers(read)
        expect(f"read by {form}", read.status == 0 and all(values.get(register) == value
                                                           for register, value in MODULE.items()), read)


def latency_timer_as_a_user_in_dialout(rig):
    expect = rig.checks.expect
    expect("QEMU's chip reports latency timer 0", rig.sysfs("latency_timer") == "0")
    power_up_timer(rig)
    who = rig.guest.run("id", user="rig")
    expect("the user is in dialout, not root", "dialout" in who.out and "uid=4242" in who.out, who)
    get = rig.cli("--trace - -p /dev/ttyUSB0 get power")
    expect("the opening lowers the timer as the user",
           get.status == 0 and "latency timer 16 ms, low latency set: now 1 ms" in get.err, get)
    expect("the timer reads 1 after the opening", rig.sysfs("latency_timer") == "1")
    flags = rig.guest.run(SERIAL_FLAGS, user="rig")
    expect("ASYNC_LOW_LATENCY stays set on the adapter", flags.out.strip() == "0x2000", flags)
    again = rig.cli("--trace - -p /dev/ttyUSB0 get power")
    expect("the next opening asks nothing", again.status == 0 and "low latency" not in again.err, again)
    # The flag lasts until the adapter is unplugged.
    rig.replug(rig.emulator("--registers", MODULE_OPTION))
    power_up_timer(rig)
    doctor = rig.cli("doctor /dev/ttyUSB0")
    expect("doctor tells the 16 ms timer", "latency timer 16 ms" in doctor.out, doctor)


def power_up_timer(rig):
    """A real FT232 powers up at 16 ms."""
    rig.guest.run(f"echo 16 >{ADAPTER_SYSFS}/latency_timer")


# The flags word of TIOCGSERIAL, low latency bit only, asked with Python's own ioctl.
SERIAL_FLAGS = (
    "python3 -c 'import fcntl, os, struct, termios; "
    "fd = os.open(\"/dev/ttyUSB0\", os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK); "
    "info = fcntl.ioctl(fd, 0x541E, bytes(72)); "
    "print(hex(struct.unpack_from(\"i\", info, 16)[0] & 0x2000))'"
)


def udev_rule_lowers_the_timer_at_plug_in(rig):
    expect = rig.checks.expect
    rig.guest.run(f"cp {RULE} /etc/udev/rules.d/ && udevadm control --reload")
    rig.replug(rig.emulator("--registers", MODULE_OPTION))
    expect("the example rule sets the timer to 1 at plug-in", rig.sysfs("latency_timer") == "1")
    read = rig.cli("--trace - -p /dev/ttyUSB0 get power")
    expect("an opening after the rule asks nothing", read.status == 0 and "low latency" not in read.err, read)


def auto_finds_the_modules_speed(rig):
    """The guest's line speed reaches the emulator's pty through QEMU's chip: a module at 19200
    answers -b auto at 19200 only."""
    expect = rig.checks.expect
    rig.replug(rig.emulator("--registers", MODULE_OPTION, "--uart-speed", "19200"))
    read = rig.cli("-b auto -p /dev/ttyUSB0 --json read")
    speed = json.loads(read.out)["ports"][0]["speed"] if read.status == 0 else None
    expect("-b auto finds the module at 19200", speed == 19200 and registers(read).get("mtu") == MODULE["mtu"],
           read)
    fixed = rig.cli("-b 9600 -p /dev/ttyUSB0 get mtu")
    expect("at 9600 the module at 19200 does not answer", fixed.status == 69, fixed)
