"""Writes the picture benchmarks' files into a folder: a 4000 x 3000 photo-like
picture (smooth shapes, fine detail and sensor-like noise, so that it decodes like a
camera's) as a baseline JPEG of quality 90 with 4:2:0 chroma, as Pillow and most
cameras write it, the same as a progressive JPEG and as a lossy WebP of quality 90,
and a 320 x 240 one as PNG.

Usage: picture_files.py FOLDER

The large one also as a PNG of 256 palette colours."""
import os
import sys

import numpy as np
from PIL import Image


def photo(w, h, seed=7):
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    s = w / 4000
    r = 120 + 100 * np.sin(xx / (230 * s) + yy / (410 * s)) + 20 * np.sin(xx / (9 * s))
    g = 60 + 150 * (xx / w) + 25 * np.cos(np.hypot(xx - w / 3, yy - h / 2) / (31 * s))
    b = 130 + 90 * np.cos(np.hypot(xx - 2 * w / 3, yy - h / 3) / (120 * s))
    a = np.stack([r, g, b], axis=-1) + rng.normal(0, 6, (h, w, 3)).astype(np.float32)
    return Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), "RGB")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    jpeg = os.path.join(folder, "photo-4000x3000.jpg")
    if not os.path.exists(jpeg):
        photo(4000, 3000).save(jpeg, quality=90, subsampling=2)
    webp = os.path.join(folder, "photo-4000x3000.webp")
    if not os.path.exists(webp):
        photo(4000, 3000).save(webp, quality=90)
    progressive = os.path.join(folder, "photo-4000x3000-progressive.jpg")
    if not os.path.exists(progressive):
        photo(4000, 3000).save(progressive, quality=90, subsampling=2, progressive=True)
    png = os.path.join(folder, "photo-320x240.png")
    if not os.path.exists(png):
        photo(320, 240).save(png)
    palette = os.path.join(folder, "palette-4000x3000.png")
    if not os.path.exists(palette):
        photo(4000, 3000).quantize(256, method=Image.Quantize.FASTOCTREE).save(palette)


if __name__ == "__main__":
    main()
