"""A QEMU guest with Debian's kernel and its real ftdi_sio driver, QEMU's emulated FTDI
chip on an xHCI controller, the host's root read-only over 9p and a results share.
The host runs commands in it through the console and plugs the chip in and out over QMP."""
import base64
import json
import os
import pathlib
import queue
import shutil
import socket
import subprocess
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent

# In the order they need each other: the USB stack and FTDI driver, then 9p over virtio.
MODULES = (
    "usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio virtio_ring virtio "
    "virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache 9pnet 9pnet_virtio "
    "9p overlay"
).split()

ADAPTER_ID = "adapter"


class RigMissing(Exception):
    """What the rig needs is not on this machine (QEMU or the guest's cache)."""


def cache_folder() -> pathlib.Path:
    default = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache"))
    return pathlib.Path(os.environ.get("ARDENZA_RIG_CACHE", default / "ardenza-rig"))


def find_module(modules: pathlib.Path, name: str) -> pathlib.Path:
    spellings = {name, name.replace("_", "-"), name.replace("-", "_")}
    for path in modules.rglob("*.ko"):
        if path.stem in spellings:
            return path
    raise RigMissing(f"module {name} is not in {modules}")


def cpio_entry(name: str, mode: int, data: bytes = b"") -> bytes:
    """One member of a newc archive, the format the kernel unpacks an initramfs from."""
    encoded = name.encode() + b"\0"
    fields = (0, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
    header = b"070701" + b"".join(b"%08X" % field for field in fields)

    def padded(chunk: bytes) -> bytes:
        return chunk + b"\0" * (-len(chunk) % 4)

    return padded(header + encoded) + padded(data)


def write_initramfs(cache: pathlib.Path, target: pathlib.Path) -> None:
    modules_root = next((cache / "kernel/lib/modules").iterdir())
    busybox = shutil.which("busybox")
    if not busybox:
        raise RigMissing("busybox is not installed (install-deps rig)")
    archive = [cpio_entry(folder, 0o40755) for folder in ("bin", "proc", "sys", "dev", "modules.d")]
    archive.append(cpio_entry("bin/busybox", 0o100755, pathlib.Path(busybox).read_bytes()))
    archive.append(cpio_entry("bin/sh", 0o120777, b"busybox"))
    archive.append(cpio_entry("init", 0o100755, (HERE / "guest-init").read_bytes()))
    archive.append(cpio_entry("modules", 0o100644, "\n".join(MODULES).encode() + b"\n"))
    for name in MODULES:
        data = find_module(modules_root, name).read_bytes()
        archive.append(cpio_entry(f"modules.d/{name}.ko", 0o100644, data))
    archive.append(cpio_entry("TRAILER!!!", 0))
    target.write_bytes(b"".join(archive))


class Qmp:
    """QEMU's machine protocol on a unix socket: one command at a time, events set aside."""

    def __init__(self, connection: socket.socket):
        self.socket = connection
        self.reader = self.socket.makefile("r")
        self.events = []
        json.loads(self.reader.readline())  # the greeting
        self.execute("qmp_capabilities")

    def execute(self, command: str, **arguments):
        self.socket.sendall(json.dumps({"execute": command, "arguments": arguments}).encode())
        while True:
            answer = json.loads(self.reader.readline())
            if "event" in answer:
                self.events.append(answer)
            elif "error" in answer:
                raise RuntimeError(f"QMP {command}: {answer['error']['desc']}")
            else:
                return answer["return"]

    def wait_event(self, name: str, timeout: float = 10) -> dict:
        self.socket.settimeout(timeout)
        try:
            while not any(event["event"] == name for event in self.events):
                self.events.append(json.loads(self.reader.readline()))
        finally:
            self.socket.settimeout(None)
        found = next(event for event in self.events if event["event"] == name)
        self.events.remove(found)
        return found


class Result:
    def __init__(self, status: int, out: str, err: str):
        self.status, self.out, self.err = status, out, err

    def __repr__(self):
        return f"exit {self.status}\n--- stdout\n{self.out}--- stderr\n{self.err}"


class Job:
    """A command running in the guest."""

    def __init__(self, guest: "Guest", ident: str):
        self.guest, self.ident = guest, ident

    def pid(self) -> int:
        return int(self.guest.results.joinpath(f"{self.ident}.pid").read_text())

    def wait(self, timeout: float = 60) -> Result:
        return self.guest.finished(self.ident, timeout)

    def wait_line(self, stream: str, text: str, timeout: float = 60):
        """The first line on STREAM (out or err) that holds TEXT, once the command has printed it;
        None when it has not within TIMEOUT."""
        return self.guest.line_of(self.ident, stream, text, timeout)

    def running(self) -> bool:
        with self.guest.condition:
            return self.ident not in self.guest.done

    def lines(self, stream: str) -> list:
        with self.guest.condition:
            return list(self.guest.printed.get((self.ident, stream), []))


class Guest:
    def __init__(self, work: pathlib.Path, cpus: int = 2):
        self.cache = cache_folder()
        if not shutil.which("qemu-system-x86_64"):
            raise RigMissing("qemu-system-x86_64 is not installed (scripts/install-deps rig)")
        if not (self.cache / "vmlinux").is_file():
            raise RigMissing(f"{self.cache} has no guest kernel (scripts/install-deps rig)")
        self.work = work
        self.results = work / "results"
        self.results.mkdir(parents=True, exist_ok=True)
        self.cpus = cpus
        self.console_log = (work / "console.log").open("w")
        self.done = {}
        self.printed = {}
        self.lines = queue.Queue()
        self.condition = threading.Condition()
        self.count = 0
        self.chardevs = 0
        self.process = None
        self.boot_seconds = None

    def boot(self, pty: str, serial: str) -> None:
        initramfs = self.work / "initramfs.cpio"
        write_initramfs(self.cache, initramfs)
        qmp_path = self.work / "qmp.sock"
        command = [
            "qemu-system-x86_64", "-M", "pc,accel=tcg", "-smp", str(self.cpus), "-m", "512",
            "-bios", "/usr/share/qemu/qboot.rom", "-kernel", str(self.cache / "vmlinux"),
            "-initrd", str(initramfs), "-append",
            f"console=ttyS0 loglevel=1 panic=-1 rig.agent={HERE / 'guest-agent'} rig.cache={self.cache}",
            "-display", "none", "-monitor", "none", "-no-reboot", "-nodefaults",
            "-chardev", "stdio,id=console,signal=off", "-serial", "chardev:console",
            # QEMU connects to the rig's socket, so the rig waits for no file to appear.
            "-chardev", f"socket,id=qmp,path={qmp_path}", "-mon", "chardev=qmp,mode=control",
            "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
            "-virtfs", f"local,path={self.results},mount_tag=results,security_model=none",
            "-device", "qemu-xhci,id=xhci",
        ]
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(str(qmp_path))
        listener.listen(1)
        listener.settimeout(30)
        started = time.monotonic()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=(self.work / "qemu.err").open("w"))
        threading.Thread(target=self._read_console, daemon=True).start()
        with listener:
            connection, _ = listener.accept()
        connection.settimeout(None)
        self.qmp = Qmp(connection)
        self.plug(pty, serial)
        self._wait_line("RIG-READY", 60)
        self.boot_seconds = time.monotonic() - started

    def _read_console(self) -> None:
        for raw in self.process.stdout:
            line = raw.decode(errors="replace").rstrip("\r\n")
            self.console_log.write(line + "\n")
            self.console_log.flush()
            tag, ident, text = (line.split(" ", 2) + ["", ""])[:3]
            if tag == "RIG-DONE":
                with self.condition:
                    self.done[ident] = int(text)
                    self.condition.notify_all()
            elif tag in ("RIG-out", "RIG-err"):
                with self.condition:
                    self.printed.setdefault((ident, tag[4:]), []).append(text)
                    self.condition.notify_all()
            else:
                self.lines.put(line)
        self.lines.put(None)
        with self.condition:
            self.condition.notify_all()

    def _wait_line(self, wanted: str, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"no {wanted} from the guest in {timeout} s; see {self.console_log.name}")
            if line is None:
                raise RuntimeError(f"the guest stopped before {wanted}; see {self.console_log.name}")
            if line.startswith("RIG-FAILED"):
                raise RuntimeError(f"guest: {line}")
            if line == wanted:
                return

    def start(self, command: str, user: str = "root", watch: bool = False) -> Job:
        """WATCH: the command's lines come back as it prints them, for Job.wait_line."""
        self.count += 1
        ident = f"c{self.count}"
        code = base64.b64encode(command.encode()).decode()
        self.process.stdin.write(f"{ident} {user} {int(watch)} {code}\n".encode())
        self.process.stdin.flush()
        return Job(self, ident)

    def run(self, command: str, user: str = "root", timeout: float = 60) -> Result:
        return self.start(command, user).wait(timeout)

    def _wait(self, holds, what: str, timeout: float) -> bool:
        with self.condition:
            self.condition.wait_for(lambda: holds() or self.process.poll() is not None, timeout)
            if self.process.poll() is not None and not holds():
                raise RuntimeError(f"the guest stopped before {what}; see {self.console_log.name}")
            return holds()

    def line_of(self, ident: str, stream: str, text: str, timeout: float):
        found = lambda: next((line for line in self.printed.get((ident, stream), []) if text in line), None)
        self._wait(lambda: found() is not None, f"guest command {ident} printing {text!r}", timeout)
        return found()

    def finished(self, ident: str, timeout: float) -> Result:
        if not self._wait(lambda: ident in self.done, f"guest command {ident} ending", timeout):
            raise TimeoutError(f"guest command {ident} still runs after {timeout} s")
        read = lambda suffix: self.results.joinpath(ident + suffix).read_text(errors="replace")
        return Result(self.done[ident], read(".out"), read(".err"))

    def plug(self, pty: str, serial: str) -> None:
        """The emulated FTDI chip, its serial side on PTY, on the xHCI controller's first port."""
        self.chardevs += 1
        chardev = f"line{self.chardevs}"
        self.qmp.execute("chardev-add", id=chardev,
                         backend={"type": "serial", "data": {"device": pty}})
        self.qmp.execute("device_add", driver="usb-serial", id=ADAPTER_ID, bus="xhci.0", port="1",
                         chardev=chardev, serial=serial)

    def unplug(self) -> None:
        """The chip pulled, and its line let go (QEMU has already detached a chip whose pty closed)."""
        self.qmp.execute("device_del", id=ADAPTER_ID)
        self.qmp.wait_event("DEVICE_DELETED")
        self.qmp.execute("chardev-remove", id=f"line{self.chardevs}")

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.console_log.close()
