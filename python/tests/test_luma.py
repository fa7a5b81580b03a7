"""LumaDevice against luma.emulator's capture device: the same luma program on
both, the virtual panel's PNG and the emulator's picture reduced to RGB565 equal
after every frame, in every rotation; and luma's own ST7789 device over
LumaSerial."""

import glob
import os

import numpy as np
import pytest

pytest.importorskip("luma.core")
from luma.core.render import canvas  # noqa: E402
from PIL import Image, ImageFont  # noqa: E402

import kavrendol  # noqa: E402
from kvtest import panel_png, pillow_rgb565  # noqa: E402


def draw_clock(device, text):
    """A luma program: a frame, a dial, the time; as luma's examples draw."""
    font = ImageFont.load_default()
    with canvas(device) as draw:
        draw.rectangle(device.bounding_box, outline="white", fill="navy")
        draw.ellipse((20, 20, 120, 120), outline="yellow", fill="darkgreen")
        draw.line((0, device.height - 1, device.width - 1, 0), fill="red", width=3)
        draw.text((30, device.height // 2), text, fill="white", font=font)
        draw.rectangle((5, 5, 15, 15), fill=(200, 100, 50))


@pytest.mark.parametrize("rotate", [0, 1, 2, 3])
def test_the_panel_shows_what_the_emulator_captures(rotate, folder, tmp_path):
    from luma.emulator.device import capture

    template = str(tmp_path / "luma_{0:06}.png")
    emulator = capture(width=240, height=320, rotate=rotate, mode="RGB", transform="none", scale=1,
                       file_template=template)
    device = kavrendol.LumaDevice(rotate=rotate)
    try:
        assert device.size == emulator.size and device.bounding_box == emulator.bounding_box
        for frame, text in enumerate(["12:00:00", "12:00:01", "12:00:01", "12:59:59"], start=1):
            for d in (emulator, device):
                draw_clock(d, text)
            with Image.open(template.format(frame)) as captured:
                expected = pillow_rgb565(captured)
            assert expected.shape == (320, 240)
            assert (panel_png(folder) == expected).all(), f"frame {frame} ({text})"
    finally:
        device.cleanup()
        emulator.cleanup()
    assert device.panel.closed
    assert len(glob.glob(str(tmp_path / "luma_*.png"))) == 4


def test_only_changes_are_sent():
    device = kavrendol.LumaDevice(rotate=1)
    try:
        panel = device.panel
        draw_clock(device, "10:00:00")
        sent = panel.wire_seconds
        draw_clock(device, "10:00:00")
        assert panel.wire_seconds == sent
        draw_clock(device, "10:00:01")
        changed = (panel.wire_seconds - sent) * panel.speed_hz / 8
        assert 0 < changed < 240 * 320 * 2 * 0.02
    finally:
        device.cleanup()


def test_device_calls_and_a_panel_of_ones_own(folder):
    with kavrendol.Panel(rotate=0) as panel:
        device = kavrendol.LumaDevice(panel=panel, mode="1")
        with canvas(device) as draw:
            draw.rectangle((0, 0, 9, 9), fill="white")
        shown = panel_png(folder)
        assert shown[0, 0] == kavrendol.WHITE and shown[20, 20] == kavrendol.BLACK
        device.backlight(False)
        device.backlight(40)
        device.show()
        device.contrast(128)
        with pytest.raises(AssertionError):
            device.contrast(300)
        device.persist = True
        device.cleanup()
        assert not panel.closed  # the device's owner closes it
        with pytest.raises(ValueError, match="turns its canvas by 0"):
            kavrendol.LumaDevice(panel=panel, rotate=1)


class NoBacklightLine:
    """luma.lcd's backlight line (an RPi.GPIO module) that drives nothing: the
    panel's backlight is the library's."""

    LOW, HIGH, OUT = 0, 1, 0

    def setup(self, pin, mode):
        pass

    def output(self, pin, value):
        pass

    def cleanup(self, pin=None):
        pass


def test_luma_lcd_st7789_over_the_same_wire():
    from luma.lcd.device import st7789

    with kavrendol.Panel(rotate=0) as panel:
        device = st7789(kavrendol.LumaSerial(panel), width=240, height=320, rotate=0, gpio=NoBacklightLine())
        start = panel.wire_seconds
        device.display(Image.new("RGB", device.size, "red"))
        sent = (panel.wire_seconds - start) * panel.speed_hz / 8
        # A whole frame at 3 bytes a pixel, and its address window.
        assert round(sent) == 240 * 320 * 3 + 11
