"""Prints each frame of a GIF as decoded by Pillow: its delay in 1/100 s and the
FNV-1a hash (32 bits) of its RGB bytes, one frame a line. Exit status 77 when
Pillow is missing."""
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing (Debian python3-pil)")
    sys.exit(77)


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


with Image.open(sys.argv[1]) as gif:
    for i in range(gif.n_frames):
        gif.seek(i)
        print("%d %08X" % (round(gif.info["duration"] / 10), fnv1a(gif.convert("RGB").tobytes())))
