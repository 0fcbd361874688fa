"""The adapter pulled from under apply --loop: in the middle of a module (this boot) and
while the loop waits for the module to be taken out (boot_pulls.py); each time plugged back
and the loop going on."""
import json
import time

# A profile of values a fresh module never holds, so that a module the loop took has them.
PROFILE_OPTION = "0x00=5,0x02=2,0x09=90"
# A pulled adapter that spins the loop takes a whole core; waiting takes a few per cent.
MOST_CPU_WHILE_GONE = 0.25


def run(rig):
    rig.boot(rig.emulator())
    rig.scenario(pull_in_the_middle_of_a_loops_module)


def gone(rig) -> str:
    return f"{rig.by_path}: the adapter is gone; waiting for it to come back"


def said_once(rig, loop) -> bool:
    return sum(gone(rig) in line for line in loop.lines("err")) == 1


def start_loop(rig):
    rig.profile("line.qcf", PROFILE_OPTION)
    return rig.start_cli(f"--json apply /rig/line.qcf --loop -p {rig.by_path}")


def module_line(loop, number: int, timeout: float = 30) -> dict:
    """The loop's JSON line of its NUMBER-th module; empty when it has not come within TIMEOUT."""
    line = loop.wait_line("out", f'"module":{number},', timeout)
    return json.loads(line) if line else {}


def stop_loop(rig, loop):
    rig.guest.run(f"kill -INT {loop.pid()}")
    return loop.wait()


def pull_in_the_middle_of_a_loops_module(rig):
    expect = rig.checks.expect
    rig.replug(rig.emulator("--vanish-at-frame", "6"))
    loop = start_loop(rig)
    first = module_line(loop, 1)
    expect("the module cut by the pull is device-failed", first.get("status") == "device-failed", first)
    said = loop.wait_line("err", gone(rig), 20)
    expect("the loop says the adapter is gone", said is not None, loop.lines("err"))
    # The module cut short is still in the fixture when the adapter comes back: the loop looks
    # for a module afresh and writes it again.
    rig.replug(rig.emulator())
    second = module_line(loop, 2)
    expect("the loop takes the module again on the adapter plugged back", second.get("status") == "ok", second)
    stop_loop(rig, loop)
    expect("the loop said it once", said_once(rig, loop), loop.lines("err"))


def change_module(rig, line):
    """The module in the fixture taken out, long enough for the loop to find no reply, and a new
    one put in."""
    line.say("out")
    # A whole poll without a reply (its attempts) and the first of the next.
    rig.checks.expect("the loop looks for the module taken out", line.wait_frames(4), line.log)
    line.say("in")


def cpu_seconds(rig, pid: int, seconds: float) -> float:
    """The CPU time PID takes in the guest over SECONDS."""
    ticks = "cut -d' ' -f14,15 /proc/{}/stat".format(pid)
    before = rig.guest.run(ticks).out.split()
    time.sleep(seconds)
    after = rig.guest.run(ticks).out.split()
    hertz = int(rig.guest.run("getconf CLK_TCK").out)
    return (sum(map(int, after)) - sum(map(int, before))) / hertz


def pull_while_the_loop_waits(rig):
    expect = rig.checks.expect
    first_line = rig.emulator()
    rig.replug(first_line)
    loop = start_loop(rig)
    first = module_line(loop, 1)
    expect("the loop takes the first module", first.get("status") == "ok", first)
    rig.unplug()
    said = loop.wait_line("err", gone(rig), 20)
    expect("the loop says the adapter is gone while it waits", said is not None, loop.lines("err"))
    used = cpu_seconds(rig, loop.pid(), 3)
    expect("the loop waits for the adapter without spinning", used < 3 * MOST_CPU_WHILE_GONE,
           f"{used:.2f} s of CPU in 3 s")
    second_line = rig.emulator()
    rig.plug(second_line)
    change_module(rig, second_line)
    second = module_line(loop, 2)
    expect("the loop takes a new module on the adapter plugged back", second.get("status") == "ok"
           and any(register["written"] for register in second.get("registers", [])), second)
    stop_loop(rig, loop)
    expect("the loop said it once", said_once(rig, loop), loop.lines("err"))
