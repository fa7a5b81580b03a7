"""Type stubs of kavrendol's native module (the names kavrendol exports)."""

import os
from types import TracebackType
from typing import Any, Literal, Optional, Sequence, Tuple, Type, Union

Colour = Union[int, Tuple[int, int, int], Sequence[int]]
"""An RGB565 value (0 to 0xFFFF) or an (r, g, b) sequence of 0 to 255."""

PathLike = Union[str, bytes, os.PathLike]

PANEL_WIDTH: int
"""240: the panel's columns as it stands."""
PANEL_HEIGHT: int
"""320: the panel's rows as it stands."""
WHITE: int
BLACK: int
RED: int
GREEN: int
BLUE: int
YELLOW: int

class Error(RuntimeError):
    """A call the library refused, with the library's own message."""

class RangeError(Error, ValueError):
    """A position, size or value beyond what the library takes, with its message."""

class PictureError(Error):
    """A picture the loader refused, with its line."""

def rgb565(r: int, g: int, b: int) -> int:
    """The RGB565 value of an 8-bit colour: each channel's top bits."""

def sleep(seconds: float) -> None:
    """Pauses as the library's programs do: no wall time on the virtual panel in
    virtual time (KVSIM_VIRTUAL_TIME=1)."""

def picture_formats() -> str:
    """The formats show_picture reads in this build, e.g. "PNG JPEG BMP WebP"."""

class Canvas:
    """The canvas as a writable buffer of RGB565 values, shape (height, width),
    dtype '>u2', over the frame buffer itself. Keeps the frame alive."""

class Panel:
    """The 2-inch 240 x 320 panel and its canvas (see help(kavrendol.Panel))."""

    def __init__(self, rotate: int = 0, speed_hz: int = 8000000, panel: Optional[str] = None) -> None:
        """Opens the GPIO chip, claims the panel's lines, opens SPI, lights the
        backlight, resets and initialises the controller. rotate: 0 to 3 quarter
        turns of the canvas. panel: None (the 2-inch 240 x 320 panel)."""
    def close(self) -> None:
        """Stops the backlight and frees the GPIO lines, the SPI device and the chip."""
    def __enter__(self) -> "Panel": ...
    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None: ...
    @property
    def closed(self) -> bool:
        """True once close() has run."""
    @property
    def rotate(self) -> int:
        """Quarter turns of the canvas, 0 to 3."""
    @property
    def width(self) -> int:
        """Logical width in pixels: 240 (rotate 0, 2) or 320 (1, 3)."""
    @property
    def height(self) -> int:
        """Logical height in pixels: 320 or 240."""
    @property
    def size(self) -> Tuple[int, int]:
        """(width, height)."""
    @property
    def canvas(self) -> Canvas:
        """The canvas: np.asarray(panel.canvas) is a (height, width) view, no copy."""
    @property
    def speed_hz(self) -> int:
        """The SPI clock in bit/s; setting it reopens the SPI device."""
    @speed_hz.setter
    def speed_hz(self, value: int) -> None: ...
    @property
    def wire_seconds(self) -> float:
        """Seconds the SPI writes so far took on the wire."""
    def backlight(self, percent: float) -> None:
        """The backlight's duty cycle, 0 to 100 percent."""
    def clear(self, colour: Colour = ...) -> None:
        """Fills the canvas with one colour (white by default)."""
    def point(self, x: int, y: int, colour: Colour = ..., size: int = 1) -> None:
        """A size x size dot whose top-left pixel is (x - 1, y - 1)."""
    def line(self, x1: int, y1: int, x2: int, y2: int, colour: Colour = ..., size: int = 1,
             dotted: bool = False) -> None:
        """A line of size x size dots, solid or dotted."""
    def rectangle(self, x1: int, y1: int, x2: int, y2: int, colour: Colour = ..., size: int = 1,
                  fill: bool = False) -> None:
        """A rectangle between two corners, outlined or filled."""
    def circle(self, cx: int, cy: int, r: int, colour: Colour = ..., size: int = 1, fill: bool = False) -> None:
        """A circle of radius r around (cx, cy), outlined or filled."""
    def text(self, x: int, y: int, text: Union[str, bytes], colour: Colour = ...,
             background: Optional[Colour] = None) -> None:
        """ASCII text in the 17 x 24 font; background None leaves the pixels around the glyphs."""
    def text_cn(self, x: int, y: int, text: Union[str, bytes], colour: Colour = ...,
                background: Optional[Colour] = None) -> None:
        """GB2312 text in the 24 x 24 font (您好 and 卡夫仁多)."""
    def show_bmp(self, path: PathLike) -> None:
        """A BMP picture at the top-left corner; PictureError when refused."""
    def show_picture(self, path: PathLike, x: int = 0, y: int = 0, width: Optional[int] = None,
                     height: Optional[int] = None, fit: Union[Literal["fit", "fill", "none"], int] = "fit",
                     dither: bool = True) -> None:
        """A PNG, JPEG, BMP or WebP picture in a rectangle; PictureError when refused."""
    def paste(self, image: Any, x: int = 0, y: int = 0, dither: bool = False) -> None:
        """A PIL Image, numpy array or buffer drawn at (x, y), converted to RGB565 in C++."""
    def display(self) -> None:
        """Pushes the whole canvas."""
    def display_area(self, box: Tuple[int, int, int, int]) -> None:
        """Pushes the logical rectangle (x0, y0, x1, y1), ends exclusive."""
    def display_changed(self) -> None:
        """Pushes only what differs from what the panel was last sent."""
    def _write_raw(self, data_line: bool, data: bytes) -> None: ...
