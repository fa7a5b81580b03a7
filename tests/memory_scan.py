#!/usr/bin/env python3
"""The demo under a tight address-space limit, in virtual time on the stand-in.

Runs the demo (optimised build: a sanitizer reserves far more address space than
any limit here) with `ulimit -v` from 5,000 to 8,000 KB in steps of 100 KB, each
limit once without and once with KVSIM_PNG, for four frames (or 20 s of stand-in
clock when no frame can be shown), and sorts every run into one of:

- works: status 0, the start-up line first, every message one of the program's;
  under the limit some of them are its refusals (the picture's working buffer
  not obtained, the board model not determined when the shell cannot start);
- refuses to start: status 1 with the program's message that the frame buffer
  cannot be obtained, and nothing else printed;
- not loaded: status 127 with the dynamic loader's "error while loading shared
  libraries" (the libraries do not fit: no code of the program has run yet).

Anything else fails the scan: a signal (an abort from an exception that could not
be allocated, in the program or the stand-in), a hang, another status, or a
message on standard output that is not the program's. The stand-in's own
diagnostics (kvsim: lines on standard error, such as a frame's PNG not written
for want of memory) are allowed.

Usage: tests/memory_scan.py OPTIMISED_DEMO PICTURE
"""

import concurrent.futures
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile

LIMITS_KB = range(5000, 8001, 100)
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
LOADER = b"error while loading shared libraries"


def run(program, picture, limit_kb, png):
    """Returns (kind, detail) of one run."""
    with tempfile.TemporaryDirectory(prefix="kvmem-") as work:
        with open(os.path.join(work, "fruits8.bmp"), "wb") as f:
            f.write(picture)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update(KVSIM_VIRTUAL_TIME="1", KVSIM_FRAMES="4", KVSIM_SECONDS="20")
        if png:
            env["KVSIM_PNG"] = os.path.join(work, "frame-{frame}.png")
        # The limit is set by a shell that then becomes the demo.
        command = f"ulimit -v {limit_kb} && exec {shlex.quote(program)}"
        try:
            done = subprocess.run(["sh", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        except subprocess.TimeoutExpired:
            return "FAILED", "no end within 60 s"
    out, err, status = done.stdout, done.stderr, done.returncode
    if status < 0:
        name = signal.Signals(-status).name
        return "FAILED", f"{name}; stderr {err[-300:]!r}; stdout ends {out[-200:]!r}"
    if status == 127 and LOADER in err and not out:
        return "not loaded", err.decode(errors="replace").strip().split(": ", 1)[-1][:80]
    if status == 1 and out == FRAME_BUFFER:
        return "refuses to start", "frame buffer"
    lines = out.split(b"\n")
    strays = [line for line in lines[:-1] if not any(m.fullmatch(line) for m in MESSAGES)]
    strays += [line for line in err.splitlines() if not line.startswith(b"kvsim: ")]
    if status == 0 and out.startswith(STARTUP) and not strays and lines[-1] == b"":
        refusals = sorted({line.decode(errors="replace").strip() for line in lines
                           if b"not obtained" in line or b"not determine" in line})
        return "works", "; ".join(refusals)
    return "FAILED", f"status {status}; stray lines {strays[:3]!r}; stderr {err[-300:]!r}"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, picture_path = (os.path.abspath(a) for a in sys.argv[1:])
    with open(picture_path, "rb") as f:
        picture = f.read()
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, min(8, os.cpu_count() or 2))) as pool:
        for limit in LIMITS_KB:
            for png in (False, True):
                jobs[(limit, png)] = pool.submit(run, program, picture, limit, png)
    results = {key: job.result() for key, job in jobs.items()}
    failed = 0
    for (limit, png), (kind, detail) in results.items():
        failed += kind == "FAILED"
        print(f"ulimit -v {limit:5} {'KVSIM_PNG' if png else '         '} {kind:16} {detail}")
    print(f"{len(results) - failed} runs as they should, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
