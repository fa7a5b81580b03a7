"""luma.core's device on this library's fast path, and luma.core's serial
interface over this library's wire.

LumaDevice is a luma.core device: a luma program

    from luma.core.render import canvas
    device = kavrendol.LumaDevice(rotate=1)
    with canvas(device) as draw:
        draw.rectangle(device.bounding_box, outline="white", fill="black")

runs unchanged, each display() converting the picture to RGB565 in C++ and
sending the panel only the pixels that changed.

LumaSerial lets luma's own device classes (luma.lcd.device.st7789, ...) send
their bytes over this library's SPI and data/command line, which is how one
compares them on the same wire.
"""

from luma.core.device import device as _luma_device
from luma.core.interface.serial import noop as _noop

from kavrendol._kavrendol import PANEL_HEIGHT, PANEL_WIDTH, Panel

__all__ = ["LumaDevice", "LumaSerial"]

# The duty cycle Panel lights the backlight with.
_BACKLIGHT_ON = 90.0


class LumaDevice(_luma_device):
    """A luma.core device (luma.core.device.device) drawing on the panel.

    LumaDevice(rotate=0, speed_hz=62500000, mode="RGB", dither=False, panel=None, **kwargs)

    rotate: luma's 0 to 3 (quarter turns clockwise, as luma counts them and as
    the canvas's rotation is); width and height are then 240 x 320 or 320 x 240.
    mode: "1", "RGB" or "RGBA" (the images a program draws into). dither: error
    diffusion on the RGB565 conversion (off: each channel's top bits, best for
    drawings, where it keeps unchanged areas unchanged). panel: an open
    kavrendol.Panel to draw on (kept open by cleanup), else one is opened with
    `rotate` and `speed_hz`. Other keyword arguments are accepted and ignored, as
    luma's devices do.
    """

    def __init__(self, rotate=0, speed_hz=62_500_000, mode="RGB", dither=False, panel=None, **kwargs):
        super().__init__(serial_interface=_noop())
        self.capabilities(PANEL_WIDTH, PANEL_HEIGHT, rotate, mode)
        if panel is None:
            self._panel = Panel(rotate=rotate, speed_hz=speed_hz)
            self._own_panel = True
        else:
            if panel.rotate != rotate:
                raise ValueError(f"the panel turns its canvas by {panel.rotate}, the device by {rotate}")
            self._panel = panel
            self._own_panel = False
        self._dither = dither

    @property
    def panel(self):
        """The kavrendol.Panel the device draws on."""
        return self._panel

    def display(self, image):
        """Shows a PIL Image of the device's size: converted to RGB565 and turned
        in C++, then only what changed since the last frame is sent."""
        assert image.size == self.size
        self._panel.paste(image, 0, 0, dither=self._dither)
        self._panel.display_changed()

    def backlight(self, value):
        """True lights the backlight (90 %), False darkens it; a number is the
        duty cycle in percent, 0 to 100."""
        if isinstance(value, bool):
            value = _BACKLIGHT_ON if value else 0.0
        self._panel.backlight(value)

    def show(self):
        """Lights the backlight (luma's show)."""
        self.backlight(True)

    def hide(self):
        """Darkens the backlight (luma's hide)."""
        self.backlight(False)

    def contrast(self, level):
        """Not supported by the panel (as luma.lcd's st7789): the level, 0 to 255,
        is checked and ignored."""
        assert 0 <= level <= 255

    def cleanup(self):
        """Unless `persist` is set, clears the panel and darkens the backlight;
        then closes the panel when the device opened it. Runs at the program's end
        (luma's exit hook); later calls do nothing."""
        panel = self._panel
        if panel.closed:
            return
        if not self.persist:
            self.clear()
            self.hide()
        if self._own_panel:
            panel.close()


class LumaSerial:
    """luma.core's serial interface (command(), data(), cleanup()) over this
    library's SPI and data/command line, so that luma's own devices run on the
    panel: luma.lcd.device.st7789(LumaSerial(panel), width=240, height=320).

    These bytes bypass the library's record of what the panel shows: after them
    the next display_changed() should be a display() of the whole canvas.
    """

    def __init__(self, panel):
        self._panel = panel

    def command(self, *cmd):
        """Sends command bytes (data/command line low)."""
        self._panel._write_raw(False, bytes(cmd))

    def data(self, data):
        """Sends data bytes (data/command line high): bytes or a list of ints."""
        self._panel._write_raw(True, bytes(data))

    def cleanup(self):
        """Nothing to release: the panel is closed by its owner."""
