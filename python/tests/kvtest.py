"""What the tests compare with: RGB565 from 8-bit pixels as the library's plain
conversion makes it (each channel's top bits), and the stand-in's PNG of the
panel."""

import os

import numpy as np
from PIL import Image


def to_rgb565(rgb):
    """RGB565 values of an (..., 3) array of 8-bit channels."""
    a = np.asarray(rgb)[..., :3].astype(np.uint16)
    return (a[..., 0] >> 3) << 11 | (a[..., 1] >> 2) << 5 | a[..., 2] >> 3


def pillow_rgb565(image):
    """Pillow's own conversion of an image to RGB, reduced to RGB565."""
    return to_rgb565(np.asarray(image.convert("RGB")))


def panel_png(folder):
    """What the virtual panel shows (240 x 320 as it stands), as RGB565."""
    with Image.open(os.path.join(folder, "panel.png")) as png:
        return pillow_rgb565(png)


def logical_to_panel(rotate, x, y):
    """Where logical pixel (x, y) lies on the panel: (column, row)."""
    return {0: (x, y), 1: (239 - y, x), 2: (239 - x, 319 - y), 3: (y, 319 - x)}[rotate]
