"""kavrendol-mirror against an X server of its own (Xvfb, -displayfd) in three
cases, each run for a few seconds with --stats and reported by the median of its
once-a-second lines (the first two left out, as the start-up's whole frame is in
them): an idle desktop; an xclock-like change (a 20 x 15 block, 300 pixels,
redrawn once a second); a full-screen change every frame (two pictures put in
turn, each by one request, 100 a second). The mirror runs on
the stand-in, which models the wire's time at the clock asked for (62.5 MHz).

Usage: mirror_sources.py MIRROR [--json OUT] [--seconds S] [--size WxH]"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

WRITER = r"""
import sys, time
from Xlib import X, display
x = display.Display(sys.argv[1]); s = x.screen(); root = s.root
width, height = s.width_in_pixels, s.height_in_pixels
mode = sys.argv[2]
w = root.create_window(0, 0, width, height, 0, s.root_depth, X.InputOutput, X.CopyFromParent,
                       background_pixel=0x204060, override_redirect=True)
w.map()
for k, colour in enumerate((0xE0C040, 0xFFFFFF, 0x40A060)):
    c = root.create_window(40 + 150 * k, 40 + 60 * k, 200, 150, 0, s.root_depth, X.InputOutput,
                           X.CopyFromParent, background_pixel=colour, override_redirect=True)
    c.map()
gc = w.create_gc(foreground=0xFFFFFF)
x.sync()
if mode == "clock":
    n = 0
    while True:
        gc.change(foreground=(0xFF0000, 0x00FF00, 0x0000FF)[n % 3])
        w.fill_rectangle(gc, width - 60, 20, 20, 15)
        x.sync()
        n += 1
        time.sleep(1)
elif mode == "full":
    # Eight pictures in turn at 100 a second: each frame the mirror can send (at
    # most 50.9 a second) finds another picture than the one before, also when
    # the writer is late by a few turns on a loaded machine.
    pictures = []
    for a, b in ((0xFF0000, 0x0000FF), (0x00FF00, 0xFFFF00), (0xFFFFFF, 0x000000), (0x00FFFF, 0xFF00FF),
                 (0x808080, 0x400000), (0x004000, 0x000040), (0xC0C0C0, 0x202020), (0x606000, 0x006060)):
        p = w.create_pixmap(width, height, s.root_depth)
        for y in range(0, height, 40):
            p.fill_rectangle(p.create_gc(foreground=a if y % 80 else b), 0, y, width, 40)
        pictures.append(p)
    n = 0
    start = time.monotonic()
    while True:
        w.copy_area(gc, pictures[n % 8], 0, 0, width, height, 0, 0)
        x.sync()
        n += 1
        time.sleep(max(0.0, start + n / 100 - time.monotonic()))
else:
    while True:
        time.sleep(1)
"""

LINE = re.compile(r"mirror: ([\d.]+) frames/s, (\d+) bytes/frame, wire ([\d.]+) % of the time, "
                  r"cpu ([\d.]+) % of a core \(source ([\d.]+), picture ([\d.]+), panel ([\d.]+)\)")
WHOLE_FRAME = 153611  # bytes: the whole panel through Display_area's path
WIRE_FPS = 62_500_000 / 8 / WHOLE_FRAME


def xvfb(size):
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def case(mirror, display, mode, seconds):
    writer = subprocess.Popen(["/usr/bin/python3", "-c", WRITER, display, mode])
    time.sleep(1.0)
    env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
    env["KVSIM_WINDOW"] = "0"
    run = subprocess.Popen([mirror, "--display", display, "--stats"], stdout=subprocess.PIPE, env=env, text=True)
    try:
        time.sleep(seconds + 2)
    finally:
        run.terminate()
        out, _ = run.communicate(timeout=30)
        writer.kill()
        writer.wait()
    rows = [tuple(float(v) for v in m.groups()) for m in map(LINE.match, out.splitlines()) if m][2:]
    if not rows:
        sys.exit("no --stats lines from the mirror in case " + mode)
    names = ("frames_per_second", "bytes_per_frame", "wire_percent", "cpu_percent", "source_percent",
             "picture_percent", "panel_percent")
    result = {name: statistics.median(r[k] for r in rows) for k, name in enumerate(names)}
    result["seconds"] = len(rows)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mirror")
    parser.add_argument("--json")
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--size", default="640x480")
    args = parser.parse_args()
    server, display = xvfb(args.size)
    try:
        results = {mode: case(args.mirror, display, mode, args.seconds) for mode in ("idle", "clock", "full")}
    finally:
        server.terminate()
        server.wait()
    idle, clock, full = results["idle"], results["clock"], results["full"]
    print("kavrendol-mirror on Xvfb %s, wire at 62.5 MHz (whole frames: %.1f a second)" % (args.size, WIRE_FPS))
    print("  idle desktop: %.0f bytes/frame, %.1f frames/s, cpu %.2f %% of a core"
          % (idle["bytes_per_frame"], idle["frames_per_second"], idle["cpu_percent"]))
    print("  xclock-like:  %.0f bytes/frame (%.2f %% of a whole frame), %.1f frames/s, cpu %.2f %% of a core"
          % (clock["bytes_per_frame"], 100 * clock["bytes_per_frame"] / WHOLE_FRAME, clock["frames_per_second"],
             clock["cpu_percent"]))
    print("  full screen:  %.1f frames/s (%.1f %% of the wire's), cpu %.1f %% of a core: source %.1f, picture %.1f, "
          "panel (the stand-in's model of it included) %.1f"
          % (full["frames_per_second"], 100 * full["frames_per_second"] / WIRE_FPS, full["cpu_percent"],
             full["source_percent"], full["picture_percent"], full["panel_percent"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(dict(results, size=args.size, wire_frames_per_second=WIRE_FPS), f, indent=1)


if __name__ == "__main__":
    main()
