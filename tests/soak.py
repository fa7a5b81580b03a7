#!/usr/bin/env python3
"""Soak and fault runs of the whole demo on the stand-in, in virtual time.

Each scenario runs the demo for a little over 1,000 display cycles, once built
optimised (for memory figures a sanitizer does not blur) and once with
AddressSanitizer and UndefinedBehaviorSanitizer, and checks:

- the process ends with status 0 and writes nothing on standard error (no
  sanitizer report, no complaint of the stand-in);
- its messages: the start-up lines, then the same block for every cycle;
- at every pause, through the stand-in's usage report: the frames pushed so far,
  the same panel image after every scene and after every picture, and the open
  file descriptors and (optimised build) resident memory after cycle 1,000 equal
  to those after cycle 10.

Scenarios: the ordinary run, no GPIO chip, no SPI device, the picture missing,
truncated, too large or a FIFO without a writer, and standard output on a full
device (its messages lost, so not checked). Usage:

    tests/soak.py OPTIMISED_DEMO SANITIZED_DEMO PICTURE [CYCLES]
"""

import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile

RESET_PAUSES = 3          # the panel reset's three pauses of 100 ms
CYCLE_SECONDS = 6.3072    # two pauses of 3 s and two frames of 153,600 bytes at 8 Mbit/s
STARTUP_GPIO = "img w*h-320*240 \r\nopen pi gpiochip\nInit gpio for lgpio\r\n"
STARTUP_NO_CHIP = "img w*h-320*240 \r\ngpiochip0 open failed\nInit gpio for lgpio\r\n"
SCENE = b"draw chinese:\xbf\xa8\xb7\xf2\xc8\xca\xb6\xe0\r\n"
OPENED = b"open file ./fruits8.bmp sucess\r\n"
PICTURE = OPENED + b"bmp w*h: 320 x 240 bit_coun:8\r\npalette:1024 buf_size:76800 \r\n"


def too_large_bmp():
    """A 321 x 240, 24-bit picture: one column wider than the canvas."""
    width, height = 321, 240
    stride = (width * 3 + 3) & ~3
    data = b"\x80" * (stride * height)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def scenarios(picture_bytes):
    ordinary = {"picture": picture_bytes, "startup": STARTUP_GPIO, "cycle": SCENE + PICTURE,
                "frames_per_cycle": 2, "picture_changes": True}
    return {
        "ordinary": ordinary,
        "no GPIO chip": dict(ordinary, missing="gpiochip0", startup=STARTUP_NO_CHIP, frames_per_cycle=0,
                             picture_changes=False),
        "no SPI device": dict(ordinary, missing="spidev0.0", frames_per_cycle=0, picture_changes=False),
        "picture missing": dict(ordinary, picture=None, cycle=SCENE + b"open bmp file failed\r\n",
                                picture_changes=False),
        "picture truncated": dict(ordinary, picture=picture_bytes[:len(picture_bytes) // 2],
                                  cycle=SCENE + OPENED + b"bmp w*h: 320 x 240 bit_coun:8\r\n"
                                  b"bmp file too short or unreadable\r\n", picture_changes=False),
        "picture a FIFO": dict(ordinary, picture="fifo", cycle=SCENE + b"open bmp file failed\r\n",
                               picture_changes=False),
        "output full": dict(ordinary, stdout="/dev/full"),
        "picture too large": dict(ordinary, picture=too_large_bmp(),
                                  cycle=SCENE + OPENED + b"bmp w*h: 321 x 240 bit_coun:24\r\n"
                                  b"bmp file size larger than the size of screen!\r\n", picture_changes=False),
    }


def run(program, scenario, cycles, sanitized):
    """Runs the demo in a fresh directory; returns (problems, figures)."""
    with tempfile.TemporaryDirectory(prefix="kvsoak-") as work:
        if scenario["picture"] == "fifo":
            os.mkfifo(os.path.join(work, "fruits8.bmp"))
        elif scenario["picture"] is not None:
            with open(os.path.join(work, "fruits8.bmp"), "wb") as f:
                f.write(scenario["picture"])
        usage = os.path.join(work, "usage.txt")
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update(KVSIM_VIRTUAL_TIME="1", KVSIM_USAGE=usage,
                   KVSIM_SECONDS=str(RESET_PAUSES * 0.1 + (cycles + 0.75) * CYCLE_SECONDS))
        if "missing" in scenario:
            env["KVSIM_MISSING"] = scenario["missing"]
        if sanitized:
            env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0"
            env["UBSAN_OPTIONS"] = "print_stacktrace=1"
        with open(scenario.get("stdout", os.devnull), "wb") as full:
            done = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=full if "stdout" in scenario else subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=600)
        with open(usage) as f:
            pauses = [dict(zip(line.split()[::2], line.split()[1::2])) for line in f]
    problems = []
    if done.returncode != 0:
        problems.append(f"exit status {done.returncode}")
    if done.stderr:
        problems.append("standard error: " + done.stderr.decode(errors="replace")[:2000])
    if "stdout" not in scenario:
        problems += check_messages(done.stdout, scenario, cycles)
    found, figures = check_pauses(pauses, scenario, cycles, sanitized)
    return problems + found, figures


def check_messages(out, scenario, cycles):
    startup = scenario["startup"].encode()
    if not out.startswith(startup):
        return [f"start-up messages {out[:120]!r}"]
    rest = out[len(startup):]
    block = scenario["cycle"]
    complete = len(rest) // len(block)
    problems = []
    if rest[:complete * len(block)] != block * complete:
        at = next(i for i in range(complete) if rest[i * len(block):(i + 1) * len(block)] != block)
        problems.append(f"cycle {at + 1}'s messages: {rest[at * len(block):(at + 1) * len(block)]!r}")
    if complete < cycles:
        problems.append(f"only {complete} cycles of messages")
    tail = rest[complete * len(block):]
    if tail and tail != SCENE:
        problems.append(f"last cycle's messages cut short: {tail!r}")
    return problems


def check_pauses(pauses, scenario, cycles, sanitized):
    """Pause 3 + 2k - 1 follows the scene of cycle k, pause 3 + 2k its picture."""
    def after(cycle, phase):  # phase 0: scene, 1: picture
        return pauses[RESET_PAUSES + 2 * (cycle - 1) + phase]

    problems = []
    if len(pauses) < RESET_PAUSES + 2 * cycles:
        return [f"only {len(pauses)} pauses"], {}
    scene, picture = after(1, 0)["shown"], after(1, 1)["shown"]
    if scenario["picture_changes"] == (scene == picture):
        problems.append(f"cycle 1: scene {scene}, picture {picture}")
    for k in range(1, cycles + 1):
        for phase, shown in ((0, scene), (1, picture)):
            p = after(k, phase)
            if p["shown"] != shown:
                problems.append(f"cycle {k}: panel shows {p['shown']} after phase {phase}, not {shown}")
            if int(p["frames"]) != scenario["frames_per_cycle"] * (2 * (k - 1) + phase + 1) // 2:
                problems.append(f"cycle {k}: {p['frames']} frames after phase {phase}")
        if len(problems) > 5:
            break
    early, late = after(10, 1), after(cycles, 1)
    if early["fds"] != late["fds"]:
        problems.append(f"open descriptors {early['fds']} after cycle 10, {late['fds']} after cycle {cycles}")
    if not sanitized and early["rss_kb"] != late["rss_kb"]:
        problems.append(f"resident memory {early['rss_kb']} KiB after cycle 10, {late['rss_kb']} KiB after "
                        f"cycle {cycles}")
    return problems, {"rss_kb": (early["rss_kb"], late["rss_kb"]), "fds": (early["fds"], late["fds"])}


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    optimised, sanitized, picture_path = (os.path.abspath(a) for a in sys.argv[1:4])
    cycles = int(sys.argv[4]) if len(sys.argv) == 5 else 1000
    with open(picture_path, "rb") as f:
        picture = f.read()
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        for name, scenario in scenarios(picture).items():
            for build, program in (("optimised", optimised), ("sanitized", sanitized)):
                jobs[(name, build)] = pool.submit(run, program, scenario, cycles, build == "sanitized")
    failed = 0
    for (name, build), job in jobs.items():
        problems, figures = job.result()
        state = "ok" if not problems else "FAILED"
        print(f"{name:18} {build:9} {state}: {cycles} cycles, rss_kb {figures.get('rss_kb')}, "
              f"fds {figures.get('fds')}")
        for p in problems:
            print("    " + p)
        failed += bool(problems)
    print(f"{len(jobs) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
