"""kavrendol: the 2-inch 240 x 320 colour LCD (ST7789-family controller) on a
Raspberry Pi, from Python.

    import kavrendol
    with kavrendol.Panel(rotate=3, speed_hz=62_500_000) as panel:
        panel.clear(kavrendol.WHITE)
        panel.text(10, 10, "hello", colour=kavrendol.BLUE)
        panel.display_changed()

Panel drives the panel through the C++ library's fast path: its canvas is a
buffer numpy and Pillow write into without a copy (np.asarray(panel.canvas)),
paste() converts PIL Images and numpy arrays to RGB565 in C++, and
display_changed() sends only the pixels that changed. LumaDevice runs luma.core
programs unchanged on it. On a PC without a board it drives the virtual panel,
with the same KVSIM_ settings as the C++ programs (README: "Settings of the
stand-in").

The library's messages that are not errors go to the "kavrendol" logger at INFO.
"""

from kavrendol._kavrendol import (
    BLACK,
    BLUE,
    GREEN,
    PANEL_HEIGHT,
    PANEL_WIDTH,
    RED,
    WHITE,
    YELLOW,
    Canvas,
    Error,
    Panel,
    PictureError,
    RangeError,
    picture_formats,
    rgb565,
    sleep,
)

__all__ = [
    "BLACK", "BLUE", "GREEN", "PANEL_HEIGHT", "PANEL_WIDTH", "RED", "WHITE", "YELLOW",
    "Canvas", "Error", "LumaDevice", "LumaSerial", "Panel", "PictureError", "RangeError",
    "picture_formats", "rgb565", "sleep",
]

__version__ = "1.0.0"


def __getattr__(name):
    # luma.core and Pillow are imported only when their classes are asked for,
    # so that `import kavrendol` stays quick.
    if name in ("LumaDevice", "LumaSerial"):
        from kavrendol import luma

        return getattr(luma, name)
    raise AttributeError(f"module 'kavrendol' has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | {"LumaDevice", "LumaSerial"})
