#!/usr/bin/python3
"""What a Python user would write instead of the picture loader, timed on the same files.

Decodes the 320 x 240 8-bit and 24-bit pictures that bench_bmp wrote in the working
directory to RGB565 the way the canvas holds them (high byte first) with Pillow and
numpy: open, convert to RGB, pack, byte order. For the 8-bit picture it also times the
quicker way a careful user might take, a 256-entry lookup through the palette. Then
sets each against the C++ loader's figure from bench_bmp's JSON report.

Usage: pillow_compare.py BENCH_BMP_JSON [REPETITIONS]
Needs Debian's python3-pil and python3-numpy (run with /usr/bin/python3).
"""
import json
import statistics
import sys
import time

import numpy as np
import PIL
from PIL import Image

TARGET_RATIO = 10
BATCH_SECONDS = 0.1


def pack_rgb565(rgb):
    """RGB565 of an H x W x 3 uint8 array, as big-endian bytes (high byte first)."""
    wide = rgb.astype(np.uint16)
    packed = ((wide[..., 0] >> 3) << 11) | ((wide[..., 1] >> 2) << 5) | (wide[..., 2] >> 3)
    return packed.astype(">u2").tobytes()


def load_convert(path):
    with Image.open(path) as picture:
        rgb = np.asarray(picture.convert("RGB"))
    return pack_rgb565(rgb)


def load_palette_lookup(path):
    with Image.open(path) as picture:
        indices = np.asarray(picture)
        palette = np.frombuffer(bytes(picture.getpalette()), dtype=np.uint8)
    palette = palette[: len(palette) // 3 * 3].reshape(-1, 3)
    table = np.frombuffer(pack_rgb565(palette[np.newaxis, ...]), dtype=">u2")
    return table[indices].tobytes()


def cpu_seconds_per_call(function, path, repetitions):
    """Median and best CPU seconds per call over `repetitions` batches."""
    function(path)  # warm the file cache and the imports
    per_call = []
    for _ in range(repetitions):
        calls = 0
        start = time.process_time()
        while True:
            function(path)
            calls += 1
            elapsed = time.process_time() - start
            if elapsed >= BATCH_SECONDS:
                break
        per_call.append(elapsed / calls)
    return statistics.median(per_call), min(per_call)


def cxx_figures(report_path):
    """Median and best CPU seconds of each BM_Gui_show_bmp/KIND in a JSON report."""
    with open(report_path) as report:
        runs = json.load(report)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    medians, repetitions = {}, {}
    for run in runs:
        name = run["run_name"]
        if not name.startswith("BM_Gui_show_bmp/") or run.get("error_occurred"):
            continue
        seconds = run["cpu_time"] * scale[run["time_unit"]]
        if run["run_type"] == "aggregate":
            if run["aggregate_name"] == "median":
                medians[name] = seconds
        else:
            repetitions.setdefault(name, []).append(seconds)
    figures = {}
    for name, times in repetitions.items():
        figures[name] = (medians.get(name, statistics.median(times)), min(times))
    return figures


def ms(seconds):
    return f"{seconds * 1e3:.4f} ms"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    repetitions = int(sys.argv[2]) if len(sys.argv) == 3 else 7
    cxx = cxx_figures(sys.argv[1])
    print(f"Pillow {PIL.__version__}, numpy {np.__version__}, Python {sys.version.split()[0]}")
    # The target is set against the plain way; the lookup is shown beside it.
    cases = [
        ("8", "open, convert to RGB, pack, byte order", load_convert, True),
        ("8", "open, palette lookup table", load_palette_lookup, False),
        ("24", "open, convert to RGB, pack, byte order", load_convert, True),
    ]
    for kind, how, function, targeted in cases:
        path = f"bench-320x240-{kind}.bmp"
        median, best = cpu_seconds_per_call(function, path, repetitions)
        line = f"Pillow+numpy {kind}-bit ({how}): {ms(median)} (best {ms(best)})"
        figure = cxx.get(f"BM_Gui_show_bmp/{kind}")
        if figure is not None:
            ratio = median / figure[0]
            line += (f"; Gui_show_bmp {ms(figure[0])} (best {ms(figure[1])}) is {ratio:.1f} times faster"
                     f" (best against best {best / figure[1]:.1f})")
            if targeted:
                line += f"; target at least {TARGET_RATIO}: {'met' if ratio >= TARGET_RATIO else 'MISSED'}"
        print(line)


if __name__ == "__main__":
    main()
