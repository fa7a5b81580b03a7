#!/usr/bin/python3
"""Picture loads side by side: Gui_show_bmp, the plain tiled loader and Pillow + numpy.

Starts bench/loader_rounds (built by make bench) with --serve in the working directory,
where it writes the 320 x 240 pictures at every depth and RLE. Each round, that program
times a batch of loads of Gui_show_bmp, of the plain tiled loader (the yardstick of this
machine's limit) and of the bare file read for every picture; then this script times, in
the same round, what a Python user would write to get the same canvas (RGB565, high byte
first, turned into the canvas's rotation 3):

  convert  Image.open, convert("RGB"), numpy pack to 5-6-5, astype(">u2"), turn, tobytes
  table    Image.open, a 256-entry RGB565 table of the palette indexed by the pixels,
           turn, tobytes (palette pictures only)

Ratios are taken within each round and reported as medians over the rounds, with the
targets. The figures of every round go to a JSON file, and a bar chart to a PNG.

Usage: pillow_compare.py LOADER_ROUNDS [--rounds N] [--json OUT] [--chart PNG] [--label TEXT]
Needs Debian's python3-pil, python3-numpy and python3-matplotlib (run with /usr/bin/python3).
"""
import argparse
import json
import statistics
import subprocess
import sys
import time

import numpy as np
import PIL
from PIL import Image

KINDS = ["1", "4", "8", "16", "24", "32", "rle8", "rle4"]
PALETTE_KINDS = {"1", "4", "8", "rle8", "rle4"}
PILLOW_BATCH = 6  # loads timed together

# Gui_show_bmp against the plain tiled loader: at most this many times its time.
TILED_TARGET = {"8": 1.25, "24": 1.25}
TILED_TARGET_OTHERS = 1.5
# Pillow against Gui_show_bmp: at least this many times Gui_show_bmp's time.
CONVERT_TARGET = 20
TABLE_TARGET = 10


def pack_rgb565(rgb):
    """RGB565 of an H x W x 3 uint8 array, big-endian (high byte first)."""
    wide = rgb.astype(np.uint16)
    packed = ((wide[..., 0] >> 3) << 11) | ((wide[..., 1] >> 2) << 5) | (wide[..., 2] >> 3)
    return packed.astype(">u2")


def turn(canvas):
    """Logical rows (320 across) into the panel's frame of rotation 3: logical (x, y)
    is panel row 319 - x, column y."""
    return np.rot90(canvas).tobytes()


def load_convert(path):
    with Image.open(path) as picture:
        rgb = np.asarray(picture.convert("RGB"))
    return turn(pack_rgb565(rgb))


def palette_table(picture):
    """RGB565 of every pixel value Pillow gives for a palette picture."""
    if picture.mode == "P":
        palette = np.frombuffer(bytes(picture.getpalette()), dtype=np.uint8)
        palette = palette[: len(palette) // 3 * 3].reshape(-1, 3)
    elif picture.mode in ("L", "1"):  # grey palettes come as grey levels
        palette = np.repeat(np.arange(256, dtype=np.uint8)[:, np.newaxis], 3, axis=1)
    else:
        raise ValueError(f"no palette in mode {picture.mode}")
    return pack_rgb565(palette[np.newaxis, ...])[0]


def load_table(path):
    with Image.open(path) as picture:
        values = np.asarray(picture)
        table = palette_table(picture)
    if values.dtype == np.bool_:
        values = values.astype(np.uint8) * np.uint8(255)
    return turn(table[values])


def seconds_per_load(function, path):
    start = time.thread_time()
    for _ in range(PILLOW_BATCH):
        function(path)
    return (time.thread_time() - start) / PILLOW_BATCH


def check_same_frames(path):
    """Both Python paths give the same frame (a check of this script, not of the loader)."""
    if load_convert(path) != load_table(path):
        sys.exit(f"{path}: the convert and table paths disagree")


def run_rounds(program, count):
    server = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    rounds = []
    try:
        for number in range(count):
            server.stdin.write("round\n")
            server.stdin.flush()
            line = server.stdout.readline()
            if not line:
                sys.exit(f"{program} ended before round {number + 1}")
            figures = json.loads(line)
            for kind in KINDS:
                path = f"bench-320x240-{kind}.bmp"
                if number == 0:
                    load_convert(path)  # imports, plugins and the file cache warm
                    if kind in PALETTE_KINDS:
                        check_same_frames(path)
                figures[f"pillow_convert/{kind}"] = seconds_per_load(load_convert, path)
                if kind in PALETTE_KINDS:
                    figures[f"pillow_table/{kind}"] = seconds_per_load(load_table, path)
            rounds.append(figures)
    finally:
        server.stdin.close()
        server.wait()
    return rounds


def median_of(rounds, name):
    return statistics.median(r[name] for r in rounds)


def ratio_of(rounds, numerator, denominator):
    """Median over the rounds of the ratio within each round."""
    return statistics.median(r[numerator] / r[denominator] for r in rounds)


def summarise(rounds):
    summary = {}
    for kind in KINDS:
        s = {name: median_of(rounds, f"{name}/{kind}") for name in ("Gui_show_bmp", "tiled", "read", "pillow_convert")}
        s["gui_over_tiled"] = ratio_of(rounds, f"Gui_show_bmp/{kind}", f"tiled/{kind}")
        s["convert_over_gui"] = ratio_of(rounds, f"pillow_convert/{kind}", f"Gui_show_bmp/{kind}")
        if kind in PALETTE_KINDS:
            s["pillow_table"] = median_of(rounds, f"pillow_table/{kind}")
            s["table_over_gui"] = ratio_of(rounds, f"pillow_table/{kind}", f"Gui_show_bmp/{kind}")
        summary[kind] = s
    return summary


def verdict(held):
    return "met" if held else "MISSED"


def report(summary, count):
    us = lambda seconds: f"{seconds * 1e6:8.1f}"
    print(f"Picture loads, 320 x 240 into the demo's canvas, CPU microseconds per load, medians of {count}"
          " interleaved rounds; ratios within each round, their medians")
    print(f"Pillow {PIL.__version__}, numpy {np.__version__}, Python {sys.version.split()[0]}")
    print("kind  Gui_show_bmp    tiled     read  convert    table | Gui/tiled (target)  convert/Gui (>= 20)"
          "  table/Gui (>= 10)")
    for kind, s in summary.items():
        limit = TILED_TARGET.get(kind, TILED_TARGET_OTHERS)
        line = (f"{kind:5} {us(s['Gui_show_bmp'])}     {us(s['tiled'])} {us(s['read'])} {us(s['pillow_convert'])} "
                f"{us(s['pillow_table']) if 'pillow_table' in s else '        '} | "
                f"{s['gui_over_tiled']:5.2f} (<= {limit}) {verdict(s['gui_over_tiled'] <= limit):6}  "
                f"{s['convert_over_gui']:6.1f} {verdict(s['convert_over_gui'] >= CONVERT_TARGET):6}      ")
        if "table_over_gui" in s:
            line += f"{s['table_over_gui']:6.1f} {verdict(s['table_over_gui'] >= TABLE_TARGET)}"
        print(line)


def chart(summary, path, label):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    kinds = list(summary)
    names = [f"{k}-bit" if k.isdigit() else k.upper() for k in kinds]
    where = range(len(kinds))
    contenders = [("Gui_show_bmp", "Gui_show_bmp"), ("tiled", "plain tiled loader"),
                  ("pillow_table", "Pillow palette table"), ("pillow_convert", "Pillow convert"),
                  ("read", "file read alone")]
    fig, (times, tiled, pillow) = plt.subplots(1, 3, figsize=(16, 4.8), gridspec_kw={"width_ratios": [5, 3, 3]})
    width = 0.16
    for i, (key, name) in enumerate(contenders):
        xs = [k + (i - 2) * width for k in where if key in summary[kinds[k]]]
        ys = [summary[kind][key] * 1e6 for kind in kinds if key in summary[kind]]
        times.bar(xs, ys, width, label=name)
    times.set_yscale("log")
    times.set_ylabel("CPU µs per load (median, log scale)")
    times.set_xticks(where, names)
    times.set_title("320 × 240 picture into the demo's canvas")
    times.legend(fontsize="small", ncol=2)

    ratios = [summary[kind]["gui_over_tiled"] for kind in kinds]
    limits = [TILED_TARGET.get(kind, TILED_TARGET_OTHERS) for kind in kinds]
    tiled.bar(where, ratios, 0.6, color=["tab:green" if r <= t else "tab:red" for r, t in zip(ratios, limits)])
    tiled.scatter(where, limits, marker="_", s=500, color="black", label="target: at most")
    tiled.set_xticks(where, names, fontsize="small")
    tiled.set_ylabel("Gui_show_bmp time / tiled loader time")
    tiled.set_title("against the plain tiled loader")
    tiled.legend(fontsize="small", loc="lower right")

    convert = [summary[kind]["convert_over_gui"] for kind in kinds]
    table = [summary[kind].get("table_over_gui") for kind in kinds]
    pillow.bar([k - 0.2 for k in where], convert, 0.4, label="convert path (target: at least 20)",
               color=["tab:red" if r < CONVERT_TARGET else "tab:green" for r in convert])
    pillow.bar([k + 0.2 for k in where if table[k] is not None], [r for r in table if r is not None], 0.4,
               label="palette table (target: at least 10)", hatch="//", edgecolor="white",
               color=["tab:red" if r < TABLE_TARGET else "tab:green" for r in table if r is not None])
    pillow.axhline(CONVERT_TARGET, color="black", linewidth=0.8)
    pillow.axhline(TABLE_TARGET, color="black", linewidth=0.8, linestyle="--")
    pillow.set_yscale("log")
    pillow.set_xticks(where, names, fontsize="small")
    pillow.set_ylabel("Pillow time / Gui_show_bmp time (log scale)")
    pillow.set_title("Gui_show_bmp against Pillow + numpy")
    pillow.legend(fontsize="small", loc="upper left")
    fig.suptitle(label, fontsize="small")
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def default_label(count):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"make bench, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {cpu}, medians of {count} rounds"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--json")
    parser.add_argument("--chart")
    parser.add_argument("--label", help="the chart's caption (default: date, CPU, rounds)")
    args = parser.parse_args()
    rounds = run_rounds(args.program, args.rounds)
    summary = summarise(rounds)
    report(summary, len(rounds))
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"rounds": rounds, "summary": summary}, out, indent=1)
    if args.chart:
        chart(summary, args.chart, args.label or default_label(len(rounds)))


if __name__ == "__main__":
    main()
