#!/usr/bin/env python3
"""A photo frame: every picture of a folder in turn, turned upright as the
camera held it and fitted to the panel by Pillow's ImageOps, dithered to the
panel's colours in C++ and sent whole.

    python3 examples/python/photo_frame.py FOLDER [--seconds 10] [--fill]

--fill crops each picture to cover the whole panel (ImageOps.fit); without it the
whole picture is shown, centred on black (ImageOps.pad). Files Pillow cannot
open are passed over with a line saying so. Ctrl-C stops it.
"""

import argparse
import os
import sys

from PIL import Image, ImageOps, UnidentifiedImageError

import kavrendol


def pictures(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            yield path


def framed(path, size, fill):
    with Image.open(path) as image:
        upright = ImageOps.exif_transpose(image).convert("RGB")
    if fill:
        return ImageOps.fit(upright, size, Image.Resampling.LANCZOS)
    return ImageOps.pad(upright, size, Image.Resampling.LANCZOS, color="black")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the folder of pictures")
    parser.add_argument("--seconds", type=float, default=10.0, help="how long each picture stays (default 10)")
    parser.add_argument("--fill", action="store_true", help="crop to fill the panel rather than fit whole")
    parser.add_argument("--speed", type=int, default=62_500_000, help="SPI clock in bit/s (default 62500000)")
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        sys.exit(f"photo_frame: {args.folder} is not a folder")
    with kavrendol.Panel(rotate=3, speed_hz=args.speed) as panel:
        while True:
            shown = 0
            for path in pictures(args.folder):
                try:
                    picture = framed(path, panel.size, args.fill)
                except (UnidentifiedImageError, OSError) as refused:
                    print(f"photo_frame: {path}: {refused}", file=sys.stderr)
                    continue
                panel.paste(picture, dither=True)
                panel.display_changed()
                shown += 1
                kavrendol.sleep(args.seconds)
            if shown == 0:
                sys.exit(f"photo_frame: no picture Pillow can open in {args.folder}")


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
