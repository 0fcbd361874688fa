"""A module that answers late, through the real driver: every value read is the register's
own, or the register is reported without a reply; never a neighbour's value."""
from rig import registers

# Each register a value of its own (data rate kept at 2400), so that a neighbour's shows.
VALUES = {"tx-channel": 1, "rx-channel": 2, "power": 4, "network-mode": 3, "tx-timeout": 5,
          "group-id": 6, "crc-check": 7, "mtu": 8, "version-output": 9, "csma": 10, "sleep-mode": 11,
          "ack-on-wake": 12, "data-rate": 0}
VALUES_OPTION = "0x00=1,0x01=2,0x02=4,0x04=3,0x05=5,0x06=6,0x08=7,0x09=8,0x0A=9,0x0B=10,0x0D=11,0x0E=12"
# Delays of the replies, and whether all of them come within the 200 ms limit.
DELAYS = (("150", True), ("250", False), ("180-260", False))


def run(rig):
    rig.boot(rig.emulator("--registers", VALUES_OPTION))
    rig.scenario(late_replies_never_count_for_the_next_register)


def foreign(values: dict) -> dict:
    """The registers that came back with a value not their own."""
    return {name: value for name, value in values.items() if value not in (None, VALUES[name])}


def late_replies_never_count_for_the_next_register(rig):
    expect = rig.checks.expect
    for delay, in_time in DELAYS:
        rig.replug(rig.emulator("--registers", VALUES_OPTION, "--delay", delay))
        read = rig.cli(f"-p {rig.by_path} --json read")
        values = registers(read)
        expect(f"replies {delay} ms late: each value its register's own or none",
               len(values) == len(VALUES) and not foreign(values), foreign(values) or read)
        if in_time:
            expect(f"replies {delay} ms late: all read", read.status == 0 and values == VALUES, read)
        got = registers(rig.cli(f"-p {rig.by_path} --json get power tx-channel"))
        expect(f"get power tx-channel, replies {delay} ms late", len(got) == 2 and not foreign(got), got)
