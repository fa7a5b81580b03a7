"""The picture benchmarks' table: Gui_show_picture and the bare library decodes
(from bench_picture's JSON report) beside Pillow's best path for the same result
(Image.draft + thumbnail + convert for the JPEG, open + load + convert for the PNG),
and the peak memory of a process drawing the 12-megapixel JPEG (GNU time's maximum
resident size, and the same process drawing nothing).

Usage: picture_compare.py BENCH_JSON PICTURE_MEMORY FOLDER [--rounds N]"""
import json
import os
import re
import statistics
import subprocess
import sys
import time

from PIL import Image


def pillow_jpeg(path):
    with Image.open(path) as im:
        im.draft("RGB", (320, 240))
        im.thumbnail((320, 240))
        return im.convert("RGB")


def pillow_png(path):
    with Image.open(path) as im:
        im.load()
        return im.convert("RGB")


def timed(work, path, rounds):
    times = []
    for _ in range(rounds):
        start = time.process_time()
        work(path)
        times.append(time.process_time() - start)
    return statistics.median(times), min(times)


def peak_kib(program, path):
    run = subprocess.run(["/usr/bin/time", "-v", program, path], capture_output=True, text=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    return int(found.group(1)) if found else None


def main():
    report, program, folder = sys.argv[1:4]
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 15
    ours = {}
    with open(report) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                ours[b["run_name"]] = b["cpu_time"]  # milliseconds
    jpeg = os.path.join(folder, "photo-4000x3000.jpg")
    png = os.path.join(folder, "photo-320x240.png")
    pj, pj_best = timed(pillow_jpeg, jpeg, rounds)
    pp, pp_best = timed(pillow_png, png, rounds)
    rows = [
        ("4000 x 3000 JPEG fitted to 320 x 240", ours.get("BM_picture_jpeg_fit"), ours.get("BM_libjpeg_scaled_decode"),
         "libjpeg-turbo at 1/8", pj * 1000, 1.15),
        ("320 x 240 PNG, 1:1", ours.get("BM_picture_png"), ours.get("BM_libpng_decode"), "libpng", pp * 1000, 1.3),
        ("320 x 240 PNG, 1:1, dithering off", ours.get("BM_picture_png_plain"), ours.get("BM_libpng_decode"), "libpng",
         pp * 1000, 1.3),
    ]
    print("| picture | Gui_show_picture | bare decode | ratio (target) | Pillow | vs Pillow |")
    print("|---|---|---|---|---|---|")
    for name, mine, floor, floor_name, pillow, target in rows:
        if mine is None or floor is None:
            continue
        print("| %s | %.2f ms | %.2f ms (%s) | %.2fx (within %.2fx: %s) | %.2f ms | %.2fx |" % (
            name, mine, floor, floor_name, mine / floor, target, "met" if mine / floor <= target else "MISSED",
            pillow, mine / pillow))
    base = peak_kib(program, "-")
    peak = peak_kib(program, jpeg)
    if base and peak:
        print("\npeak memory drawing the 4000 x 3000 JPEG: maximum resident size %d KiB (%.1f MB), "
              "%d KiB more than the same process drawing nothing (%d KiB); target under 8 MB: %s" % (
                  peak, peak * 1024 / 1e6, peak - base, base, "met" if peak * 1024 < 8e6 else "MISSED"))


if __name__ == "__main__":
    main()
