#!/usr/bin/env python3
"""The demo under a tight address-space limit, in virtual time on the stand-in.

Runs the demo (optimised build: a sanitizer reserves far more address space than
any limit here) with `ulimit -v` from 5,000 to 9,000 KB in steps of 100 KB, each
limit once with no output and once with each of the stand-in's outputs on alone
(KVSIM_PNG, KVSIM_TRACE, KVSIM_USAGE, KVSIM_VCD, KVSIM_GIF, KVSIM_TERM on a
terminal of its own that the scan reads), and the window (KVSIM_WINDOW, on an X
server of its own) from 20 to 36 MB at zoom 2 and from 80 to 200 MB at zoom 16,
for four frames (or 20 s of stand-in clock when no frame can be shown), and sorts
every run into one of:

- works: status 0, the start-up line first, every message one of the program's;
  under the limit some of them are its refusals (the picture's working buffer
  not obtained, the board model not determined when the shell cannot start);
- refuses to start: status 1 with the program's message that the frame buffer
  cannot be obtained, and nothing else printed;
- not loaded: status 127 with one of the dynamic loader's messages, "error while
  loading shared libraries" (the libraries do not fit) or "cannot allocate TLS data
  structures for initial thread" (they fit, the first thread's TLS does not): no
  code of the program has run yet.

Anything else fails the scan: a signal (an abort from an exception that could not
be allocated, in the program or the stand-in), a hang, another status, or a
message on standard output that is not the program's. The stand-in's own
diagnostics (kvsim: lines on standard error, such as a frame's PNG not written
for want of memory) are allowed; an output other than the PNG (whose frames each
have their own) says it is off in at most one. A run that works shows the first
of them ("off: ...": which output went off, and why).

Then the file-size limit (`ulimit -f`, RLIMIT_FSIZE) of 256 bytes, 4 KiB and
64 KiB, each with one output on (the PNG, the trace, the usage report, the VCD,
the GIF, or standard output redirected to a file): a file that reaches the
limit is a write error like any other, so every run must end with status 0 and
only kvsim: lines on standard error, never by SIGXFSZ.

Usage: tests/memory_scan.py OPTIMISED_DEMO PICTURE
"""

import concurrent.futures
import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

LIMITS_KB = range(5000, 9001, 100)
# The window maps SDL2 and the X libraries: it needs far more.
WINDOW_LIMITS_KB = {2: range(20000, 36001, 500), 16: range(80000, 200001, 5000)}
# Each output alone: its settings (in the run's folder `{work}`).
OUTPUTS = {
    "": {},
    "KVSIM_PNG": {"KVSIM_PNG": "{work}/frame-{frame}.png"},
    "KVSIM_TRACE": {"KVSIM_TRACE": "{work}/trace.txt"},
    "KVSIM_USAGE": {"KVSIM_USAGE": "{work}/usage.txt"},
    "KVSIM_VCD": {"KVSIM_VCD": "{work}/wires.vcd"},
    "KVSIM_GIF": {"KVSIM_GIF": "{work}/run.gif"},
    "KVSIM_TERM": {"KVSIM_TERM": "{tty}"},
}
STARTUP = b"img w*h-320*240 \r\n"
FRAME_BUFFER = b"cannot obtain the frame buffer (153600 bytes)\r\n"
# Every line the demo prints on a run of a few cycles, also when memory runs out.
MESSAGES = [re.compile(p) for p in (
    rb"img w\*h-320\*240 \r",
    rb"open pi gpiochip",
    rb"gpiochip[04] open failed",
    rb"The Raspberry PI model is not determine!",
    rb"Init gpio for lgpio\r",
    rb"draw chinese:\xbf\xa8\xb7\xf2\xc8\xca\xb6\xe0\r",
    rb"open file \./fruits8\.bmp sucess\r",
    rb"open bmp file failed\r",
    rb"bmp w\*h: 320 x 240 bit_coun:8\r",
    rb"palette:1024 buf_size:76800 \r",
    rb"bmp working buffer of \d+ bytes not obtained\r",
)]
LOADER = (b"error while loading shared libraries", b"cannot allocate TLS data structures for initial thread")


FILE_LIMITS = (256, 4096, 65536)
# Each output that writes a file, and standard output into one ("{work}/stdout.txt").
FILE_OUTPUTS = {name: settings for name, settings in OUTPUTS.items() if name not in ("", "KVSIM_TERM")}
FILE_OUTPUTS["standard output"] = {}


class Terminal:
    """A terminal (a pseudo-terminal pair) whose output a thread reads and drops."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.name = os.ttyname(self.slave)
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()

    def drain(self):
        try:
            while os.read(self.master, 65536):
                pass
        except OSError:  # the other end closed
            pass

    def close(self):
        os.close(self.slave)
        self.reader.join(5)
        os.close(self.master)


class Xvfb:
    """An X server of its own on a free display number, or None without Xvfb."""

    def __init__(self):
        self.process = None
        self.display = None
        if shutil.which("Xvfb") is None:
            return
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "5120x3840x24",
                                         "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.display = ":" + number if number else None

    def close(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()


def run(program, picture, limit_kb, output, settings):
    """Returns (kind, detail) of one run with `settings` (the output's)."""
    with tempfile.TemporaryDirectory(prefix="kvmem-") as work:
        with open(os.path.join(work, "fruits8.bmp"), "wb") as f:
            f.write(picture)
        terminal = Terminal() if output == "KVSIM_TERM" else None
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update(KVSIM_VIRTUAL_TIME="1", KVSIM_FRAMES="4", KVSIM_SECONDS="20")
        env.update({k: v.replace("{work}", work).replace("{tty}", terminal.name if terminal else "")
                    for k, v in settings.items()})
        # The limit is set by a shell that then becomes the demo.
        command = f"ulimit -v {limit_kb} && exec {shlex.quote(program)}"
        try:
            done = subprocess.run(["sh", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        except subprocess.TimeoutExpired:
            return "FAILED", "no end within 60 s"
        finally:
            if terminal:
                terminal.close()
    out, err, status = done.stdout, done.stderr, done.returncode
    if status < 0:
        name = signal.Signals(-status).name
        return "FAILED", f"{name}; stderr {err[-300:]!r}; stdout ends {out[-200:]!r}"
    if status == 127 and any(m in err for m in LOADER) and not out:
        return "not loaded", err.decode(errors="replace").strip().split(": ", 1)[-1][:80]
    if status == 1 and out == FRAME_BUFFER:
        return "refuses to start", "frame buffer"
    lines = out.split(b"\n")
    strays = [line for line in lines[:-1] if not any(m.fullmatch(line) for m in MESSAGES)]
    notes = err.splitlines()
    strays += [line for line in notes if not line.startswith(b"kvsim: ")]
    if output not in ("", "KVSIM_PNG") and len(notes) > 1:
        return "FAILED", f"{len(notes)} lines on standard error: {err[-300:]!r}"
    if status == 0 and out.startswith(STARTUP) and not strays and lines[-1] == b"":
        refusals = sorted({line.decode(errors="replace").strip() for line in lines
                           if b"not obtained" in line or b"not determine" in line})
        if notes:
            refusals.append("off: " + notes[0].decode(errors="replace")[7:90])
        return "works", "; ".join(refusals)
    return "FAILED", f"status {status}; stray lines {strays[:3]!r}; stderr {err[-300:]!r}"


def run_file_limited(program, picture, limit, output, settings):
    """Returns (kind, detail) of one run under a file-size limit of `limit` bytes."""
    with tempfile.TemporaryDirectory(prefix="kvfsize-") as work:
        with open(os.path.join(work, "fruits8.bmp"), "wb") as f:
            f.write(picture)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update(KVSIM_VIRTUAL_TIME="1", KVSIM_FRAMES="4", KVSIM_SECONDS="20")
        env.update({k: v.replace("{work}", work) for k, v in settings.items()})
        with open(os.path.join(work, "stdout.txt"), "wb") as out:
            try:
                done = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                      stdout=out if output == "standard output" else subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60,
                                      preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
            except subprocess.TimeoutExpired:
                return "FAILED", "no end within 60 s"
    err, status = done.stderr, done.returncode
    if status < 0:
        return "FAILED", f"{signal.Signals(-status).name}; stderr {err[-300:]!r}"
    strays = [line for line in err.splitlines() if not line.startswith(b"kvsim: ")]
    if status != 0 or strays:
        return "FAILED", f"status {status}; stderr {err[-300:]!r}"
    notes = err.splitlines()
    return "works", ("said: " + notes[0].decode(errors="replace")[7:90]) if notes else ""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, picture_path = (os.path.abspath(a) for a in sys.argv[1:])
    with open(picture_path, "rb") as f:
        picture = f.read()
    server = Xvfb()
    jobs = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, min(8, os.cpu_count() or 2))) as pool:
            for output, settings in OUTPUTS.items():
                for limit in LIMITS_KB:
                    jobs[(limit, output)] = pool.submit(run, program, picture, limit, output, settings)
            if server.display is None:
                print("no X server (Debian xvfb): the window's runs are left out")
            else:
                for zoom, limits in WINDOW_LIMITS_KB.items():
                    settings = {"KVSIM_WINDOW": "1", "KVSIM_ZOOM": str(zoom), "DISPLAY": server.display}
                    for limit in limits:
                        jobs[(limit, f"KVSIM_WINDOW zoom {zoom}")] = pool.submit(
                            run, program, picture, limit, "KVSIM_WINDOW", settings)
            for output, settings in FILE_OUTPUTS.items():
                for limit in FILE_LIMITS:
                    jobs[(limit, output, "f")] = pool.submit(run_file_limited, program, picture, limit, output,
                                                             settings)
            results = {key: job.result() for key, job in jobs.items()}
    finally:
        server.close()
    failed = 0
    for key, (kind, detail) in results.items():
        failed += kind == "FAILED"
        limit, output = key[:2]
        what = f"ulimit -f {limit:6} B" if len(key) == 3 else f"ulimit -v {limit:6}"
        print(f"{what} {output:20} {kind:16} {detail}")
    print(f"{len(results) - failed} runs as they should, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
