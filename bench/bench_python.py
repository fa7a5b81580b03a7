#!/usr/bin/env python3
"""The Python module against its targets, on the virtual panel in virtual time:

  paste       a 320 x 240 RGB PIL Image, against Pillow's own tobytes() of it
              (at most 2 x), and a numpy array of the same pixels against the C++
              conversion (bench_paste's BM_Paste_rgb, at most 1.2 x), in interleaved rounds
  luma        a luma.core program changing a clock's digits for a minute of
              frames: the bytes LumaDevice sends against those luma.lcd's ST7789
              device sends for the same frames (whole frames, 3 bytes a pixel),
              both counted on the stand-in's wire (at most 2 %)
  loop        a Python loop of one-pixel change and display_changed() at 62.5 MHz,
              against the C++ sprite example's frame rate at 62.5 MHz (at least
              90 %), both in wall time on the stand-in
  import      `import kavrendol` (under 50 ms)

Each timing is the median of repeated rounds (the machine may be shared); the
figures go to bench_python.json in the working folder.

    bench_python.py --module-dir BUILD/python --sprite BUILD/bench/sprite/sprite
                    [--paste-bench BUILD/bench/bench_paste]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

SPEED = 62_500_000


def settings():
    """The stand-in's settings for every run here: virtual time, nothing watched."""
    env = {"KVSIM_VIRTUAL_TIME": "1", "KVSIM_WINDOW": "0"}
    for name in list(os.environ):
        if name.startswith("KVSIM_"):
            del os.environ[name]
    os.environ.update(env)
    return env


def median_time(work, repeat=9, number=50):
    """Median seconds of one call of `work` over `repeat` rounds of `number` calls."""
    rounds = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            work()
        rounds.append((time.perf_counter() - start) / number)
    return statistics.median(rounds)


def import_time(module_dir):
    env = dict(os.environ, PYTHONPATH=module_dir)
    figures = []
    for _ in range(7):
        done = subprocess.run([sys.executable, "-X", "importtime", "-c", "import kavrendol"], env=env,
                              capture_output=True, text=True, check=True)
        for line in done.stderr.splitlines():
            parts = [p.strip() for p in line.split("|")]
            if len(parts) == 3 and parts[2] == "kavrendol":
                figures.append(int(parts[1]) / 1e6)
    return statistics.median(figures)


def cxx_paste(paste_bench):
    """bench_paste's medians (seconds) of the C++ conversion, RGB and RGB565."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run([paste_bench, "--benchmark_filter=BM_Paste_rgb(565)?$", "--benchmark_repetitions=5",
                        "--benchmark_min_time=0.05", f"--benchmark_out={report.name}"],
                       capture_output=True, check=True)
        benchmarks = json.load(report)["benchmarks"]
    figures = {}
    for b in benchmarks:
        if b.get("aggregate_name") == "median":
            key = "cxx_rgb" if b["run_name"] == "BM_Paste_rgb" else "cxx_rgb565"
            # Wall time, as the Python side measures.
            figures[key] = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
    return figures


def paste_figures(kavrendol, np, Image, paste_bench, rounds):
    """The module's paste and Pillow's tobytes, in rounds interleaved with the C++
    conversion's benchmark, so that a load on the machine weighs on all alike."""
    rng = np.random.default_rng(29)
    pixels = rng.integers(0, 256, (240, 320, 3), dtype=np.uint8)
    image = Image.fromarray(pixels)
    values = ((pixels[..., 0].astype(np.uint16) >> 3) << 11) | ((pixels[..., 1].astype(np.uint16) >> 2) << 5) | (
        pixels[..., 2] >> 3)
    samples = {}
    with kavrendol.Panel(rotate=3) as panel:
        for _ in range(rounds):
            measured = {
                "tobytes": median_time(image.tobytes),
                "paste_image": median_time(lambda: panel.paste(image)),
                "paste_image_dithered": median_time(lambda: panel.paste(image, dither=True), repeat=5),
                "paste_numpy": median_time(lambda: panel.paste(pixels)),
                "paste_numpy_rgb565": median_time(lambda: panel.paste(values)),
            }
            if paste_bench:
                measured.update(cxx_paste(paste_bench))
            for key, value in measured.items():
                samples.setdefault(key, []).append(value)
    return {key: statistics.median(values) for key, values in samples.items()}


def clock_frames(device, font, seconds):
    """A luma program: a clock face whose digits change once a frame."""
    from luma.core.render import canvas

    for second in range(seconds):
        with canvas(device) as draw:
            draw.rectangle(device.bounding_box, outline="white", fill="black")
            draw.text((40, 90), f"12:{second // 60:02d}:{second % 60:02d}", fill="yellow", font=font)
            draw.text((40, 160), "kavrendol", fill="white", font=font)


def luma_figures(kavrendol, ImageFont, frames=60):
    from luma.lcd.device import st7789

    try:
        font = ImageFont.truetype("DejaVuSansMono.ttf", 40)
        font_name = "DejaVu Sans Mono 40 px"
    except OSError:
        font = ImageFont.load_default()
        font_name = "Pillow's default bitmap font"

    class NoBacklightLine:
        LOW, HIGH, OUT = 0, 1, 0

        def setup(self, *args):
            pass

        def output(self, *args):
            pass

        def cleanup(self, *args):
            pass

    def bytes_sent(device, panel):
        """Bytes on the wire for the first frame and `frames` more: all, and those after the first."""
        start = panel.wire_seconds
        clock_frames(device, font, 1)
        first = panel.wire_seconds
        clock_frames(device, font, frames)
        return round((panel.wire_seconds - start) * SPEED / 8), round((panel.wire_seconds - first) * SPEED / 8)

    device = kavrendol.LumaDevice(rotate=3, speed_hz=SPEED)
    ours_total, ours_after_first = bytes_sent(device, device.panel)
    device.persist = True
    device.cleanup()
    with kavrendol.Panel(rotate=3, speed_hz=SPEED) as panel:
        theirs = st7789(kavrendol.LumaSerial(panel), width=240, height=320, rotate=3, gpio=NoBacklightLine())
        theirs_total, theirs_after_first = bytes_sent(theirs, panel)
    return {"frames": frames + 1, "font": font_name, "kavrendol_bytes": ours_total, "luma_lcd_bytes": theirs_total,
            "kavrendol_bytes_after_first": ours_after_first, "luma_lcd_bytes_after_first": theirs_after_first}


def python_loop(kavrendol, np, frames=20000):
    with kavrendol.Panel(rotate=3, speed_hz=SPEED) as panel:
        canvas = np.asarray(panel.canvas)
        panel.display_changed()
        wire = panel.wire_seconds
        start = time.perf_counter()
        for i in range(frames):
            canvas[120, i % 320] ^= 0xFFFF
            panel.display_changed()
        wall = time.perf_counter() - start
        return frames / wall, frames / (panel.wire_seconds - wire)


def sprite_rates(sprite):
    """The sprite example at 62.5 MHz: its second report (each covers 3 s on the
    wire), then it is stopped (it runs until stopped)."""
    pattern = re.compile(r"sprite: \d+ frames at [\d.]+ MHz: (\d+) frames a second on the wire, (\d+) in wall time")
    with subprocess.Popen([sprite, str(SPEED)], stdout=subprocess.PIPE, text=True) as run:
        reports = []
        try:
            for line in run.stdout:
                found = pattern.search(line)
                if found:
                    reports.append(found.groups())
                    if len(reports) == 2:
                        break
        finally:
            run.terminate()
    if len(reports) < 2:
        raise RuntimeError(f"{sprite} ended before its second report")
    wire, wall = reports[-1]
    return float(wall), float(wire)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module-dir", required=True, help="the folder holding kavrendol/ (the build's python/)")
    parser.add_argument("--sprite", required=True, help="the C++ sprite example")
    parser.add_argument("--paste-bench", help="the C++ conversion's benchmark program (bench_paste)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the loop against the sprite (default 3)")
    args = parser.parse_args()
    settings()
    sys.path.insert(0, args.module_dir)
    import numpy as np
    from PIL import Image, ImageFont

    import kavrendol

    result = {"import_seconds": import_time(args.module_dir)}
    result["paste"] = paste_figures(kavrendol, np, Image, args.paste_bench, 2 * args.rounds + 1)
    result["luma"] = luma_figures(kavrendol, ImageFont)
    loop, sprite = [], []
    for _ in range(args.rounds):  # interleaved: a load on the machine hits both
        loop.append(python_loop(kavrendol, np))
        sprite.append(sprite_rates(args.sprite))
    result["loop"] = {"python_frames_per_second": statistics.median(r[0] for r in loop),
                      "python_wire_frames_per_second": statistics.median(r[1] for r in loop),
                      "sprite_frames_per_second": statistics.median(r[0] for r in sprite),
                      "sprite_wire_frames_per_second": statistics.median(r[1] for r in sprite)}
    with open("bench_python.json", "w") as f:
        json.dump(result, f, indent=2)

    p, luma, lp = result["paste"], result["luma"], result["loop"]
    rows = [
        ("import kavrendol", f"{result['import_seconds'] * 1e3:.1f} ms", "< 50 ms",
         result["import_seconds"] < 0.050),
        ("paste 320 x 240 RGB PIL Image", f"{p['paste_image'] * 1e6:.0f} us = {p['paste_image'] / p['tobytes']:.2f} x "
         f"tobytes() ({p['tobytes'] * 1e6:.0f} us)", "<= 2 x", p["paste_image"] <= 2 * p["tobytes"]),
        ("  the same, dithered", f"{p['paste_image_dithered'] * 1e6:.0f} us = "
         f"{p['paste_image_dithered'] / p['tobytes']:.2f} x tobytes()", "", None),
    ]
    if "cxx_rgb" in p:
        rows.append(("paste numpy 240 x 320 x 3 uint8", f"{p['paste_numpy'] * 1e6:.0f} us = "
                     f"{p['paste_numpy'] / p['cxx_rgb']:.2f} x C++ ({p['cxx_rgb'] * 1e6:.0f} us)", "<= 1.2 x",
                     p["paste_numpy"] <= 1.2 * p["cxx_rgb"]))
    if "cxx_rgb565" in p:
        rows.append(("paste numpy 240 x 320 uint16 RGB565", f"{p['paste_numpy_rgb565'] * 1e6:.0f} us = "
                     f"{p['paste_numpy_rgb565'] / p['cxx_rgb565']:.2f} x C++ ({p['cxx_rgb565'] * 1e6:.0f} us)",
                     "<= 1.2 x", p["paste_numpy_rgb565"] <= 1.2 * p["cxx_rgb565"]))
    share = luma["kavrendol_bytes"] / luma["luma_lcd_bytes"]
    share_after = luma["kavrendol_bytes_after_first"] / luma["luma_lcd_bytes_after_first"]
    rows += [
        (f"luma clock, {luma['frames']} frames ({luma['font']})", f"{luma['kavrendol_bytes']:,} bytes against "
         f"{luma['luma_lcd_bytes']:,}: {share * 100:.2f} %", "<= 2 %", share <= 0.02),
        ("  the frames after the first", f"{luma['kavrendol_bytes_after_first']:,} against "
         f"{luma['luma_lcd_bytes_after_first']:,}: {share_after * 100:.3f} %", "", None),
        ("display_changed loop, one pixel, 62.5 MHz", f"{lp['python_frames_per_second']:.0f} frames/s against the "
         f"sprite's {lp['sprite_frames_per_second']:.0f}: {lp['python_frames_per_second'] / lp['sprite_frames_per_second'] * 100:.0f} %",
         ">= 90 %", lp["python_frames_per_second"] >= 0.9 * lp["sprite_frames_per_second"]),
        ("  on the wire alone", f"{lp['python_wire_frames_per_second']:.0f} frames/s against "
         f"{lp['sprite_wire_frames_per_second']:.0f}", "", None),
    ]
    print("Python module (bench/bench_python.py):")
    for name, figure, target, met in rows:
        verdict = "" if met is None else ("met" if met else "MISSED")
        print(f"  {name:42s} {figure:60s} {target:9s} {verdict}")


if __name__ == "__main__":
    main()
