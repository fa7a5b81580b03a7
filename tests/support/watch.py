"""What the watch tests share: the demo run as a child process on the stand-in, the
stand-in clock read back from its trace, the panel's PNG frames, and the skip
that ctest shows when an outside tool is missing."""
import importlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

# ctest's SKIP_RETURN_CODE for these tests.
SKIP = 77

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PICTURE = os.path.join(SOURCE_DIR, "assets", "fruits8.bmp")


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def need_module(name, package):
    try:
        return importlib.import_module(name)
    except ImportError:
        skip("Python module %s is missing (Debian %s; make test installs it)" % (name, package))


def need_program(name, package):
    path = shutil.which(name)
    if path is None:
        skip("%s is missing (Debian %s; make test installs it)" % (name, package))
    return path


class Run:
    """One start of the demo in a fresh directory with the picture in it."""

    def __init__(self, demo, environment, picture=PICTURE, ignored_signals=(), terminal=()):
        """`terminal`: which of "stdout" and "stderr" go to a pseudo-terminal, as
        for a person at one; what reaches it is read by terminal_text()."""
        self.directory = tempfile.mkdtemp(prefix="kvwatch-")
        shutil.copy(picture, os.path.join(self.directory, "fruits8.bmp"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update({
            "KVSIM_PNG": self.path("frame-{frame}.png"),
            "KVSIM_TRACE": self.path("trace.txt"),
            "KVSIM_WINDOW": "0",  # no window by itself, whatever the test's terminal
        })
        # The sanitized build: leaks of system libraries (SDL2's D-Bus connection) set aside.
        env["LSAN_OPTIONS"] = ":".join(o for o in [env.get("LSAN_OPTIONS", ""),
                                                   "suppressions=" + os.path.join(SOURCE_DIR, "tests", "lsan.supp"),
                                                   "print_suppressions=0"] if o)
        env.update(environment)
        env = {k: v for k, v in env.items() if v != ""}  # an empty value removes the variable
        self.out = open(self.path("stdout.txt"), "wb")
        self.err = open(self.path("stderr.txt"), "wb")
        self.master = None
        out, err = self.out, self.err
        if terminal:
            self.master, tty = os.openpty()
            out = tty if "stdout" in terminal else out
            err = tty if "stderr" in terminal else err
        def ignore():  # as nohup or a shell's background job starts it
            for sig in ignored_signals:
                signal.signal(sig, signal.SIG_IGN)
        self.process = subprocess.Popen([demo], cwd=self.directory, env=env, stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=err,
                                        preexec_fn=ignore if ignored_signals else None)
        if terminal:
            os.close(tty)

    def path(self, name):
        return os.path.join(self.directory, name)

    def wait(self, timeout=60):
        try:
            status = self.process.wait(timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.out.close()
            self.err.close()
        return status

    def terminal_text(self):
        """What the program wrote on its pseudo-terminal (once it has ended)."""
        text = b""
        try:
            while True:
                chunk = os.read(self.master, 4096)
                if not chunk:
                    break
                text += chunk
        except OSError:  # EIO: the program's side is closed
            pass
        return text.decode("utf-8", "replace")

    def stdout(self):
        with open(self.path("stdout.txt"), "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.path("stderr.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def frame(self, n):
        return self.path("frame-%d.png" % n)

    def clean(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
        shutil.rmtree(self.directory, ignore_errors=True)


def skip_unless_built_with(demo, setting, lacks):
    """Skips the whole test file when the demo's build says it lacks what `setting`
    needs (a kvsim: line holding `lacks`, printed at the first library call)."""
    env = {setting: os.devnull if setting == "KVSIM_GIF" else "1", "KVSIM_FRAMES": "1", "DISPLAY": ""}
    probe, _ = run_to_end(demo, env)
    said = probe.stderr().strip()
    probe.clean()
    if any(word in said for word in lacks):
        skip("this build cannot: " + said)


def run_to_end(demo, environment, picture=PICTURE):
    run = Run(demo, dict({"KVSIM_VIRTUAL_TIME": "1"}, **environment), picture)
    status = run.wait()
    return run, status


def frame_times(trace_path):
    """The stand-in clock at each frame and at the end of the trace, in seconds:
    pauses plus every SPI transfer's bytes x 8 / the clock rate it was opened at."""
    baud = {}
    clock = 0.0
    frames = []
    opened = re.compile(r"lgSpiOpen\((\d+), (\d+), (\d+), (\d+)\) = (\d+)")
    written = re.compile(r"lgSpiWrite\((\d+), (\d+)\).* = (\d+)$")
    with open(trace_path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = opened.match(line)
            if m:
                baud[int(m.group(5))] = int(m.group(3))
                continue
            m = written.match(line)
            if m and int(m.group(1)) in baud:
                clock += int(m.group(2)) * 8 / baud[int(m.group(1))]
                continue
            if line.startswith("lguSleep("):
                clock += float(line[len("lguSleep("):-1])
            elif line.startswith("frame "):
                frames.append(clock)
    return frames, clock


def png_rgb(path):
    """A PNG as (width, height, bytes of R, G, B)."""
    from PIL import Image
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        return rgb.size[0], rgb.size[1], rgb.tobytes()


def start_xvfb(xvfb, screen):
    """An X server of its own on a free display number (-displayfd: another server
    may hold any fixed one), its screen `screen` ("640x480x24"): (process, ":N").
    Skips the test when it does not start."""
    read, write = os.pipe()
    process = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                               pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        process.kill()
        process.wait()
        skip("Xvfb did not start")
    return process, ":" + number
