"""The panel: opening and closing, the drawing calls with their keywords, the
library's messages as exceptions and log records, speed and backlight."""

import logging

import numpy as np
import pytest

import kavrendol
from kvtest import panel_png


def test_drawing_calls_draw_what_the_library_draws(panel):
    a = np.asarray(panel.canvas)
    panel.clear(colour=kavrendol.WHITE)
    assert (a == kavrendol.WHITE).all()
    panel.point(x=20, y=200, colour=kavrendol.YELLOW, size=18)
    assert a[199, 19] == a[216, 36] == kavrendol.YELLOW and a[217, 37] == kavrendol.WHITE
    panel.line(x1=310, y1=175, x2=180, y2=190, colour=kavrendol.BLUE)
    assert a[174, 309] == kavrendol.BLUE and a[175, 310] == kavrendol.WHITE
    panel.line(310, 110, 230, 10, colour=kavrendol.BLUE, size=2, dotted=True)
    assert a[109, 309] == kavrendol.WHITE
    panel.rectangle(50, 200, 70, 230, colour=(255, 255, 0), fill=True)
    assert a[210, 60] == kavrendol.YELLOW
    panel.circle(cx=170, cy=220, r=15, colour=kavrendol.RED, fill=True)
    assert a[219, 169] == kavrendol.RED
    panel.text(10, 30, "876543210!", colour=kavrendol.BLACK)
    assert (a[30:54, 10:180] == kavrendol.BLACK).any()
    panel.text(10, 80, b"kavrendol!", colour=kavrendol.BLUE, background=kavrendol.GREEN)
    assert (a[80:104, 10:180] == kavrendol.GREEN).any()
    with caplog_level() as records:
        panel.text_cn(10, 160, "卡夫仁多", colour=kavrendol.GREEN)
    assert (a[160:184, 10:106] == kavrendol.GREEN).any()
    assert any(r.getMessage().startswith("draw chinese:") for r in records)


class caplog_level:
    """The kavrendol logger's records at INFO while the block runs."""

    def __enter__(self):
        self.records = []
        self.handler = logging.Handler()
        self.handler.emit = self.records.append
        self.logger = logging.getLogger("kavrendol")
        self.level = self.logger.level
        self.logger.addHandler(self.handler)
        self.logger.setLevel(logging.INFO)
        return self.records

    def __exit__(self, *exc):
        self.logger.removeHandler(self.handler)
        self.logger.setLevel(self.level)


def test_messages_that_are_not_errors_are_logged():
    with caplog_level() as records:
        with kavrendol.Panel(rotate=3):
            pass
    lines = [r.getMessage() for r in records]
    assert lines[:3] == ["img w*h-320*240 ", "open pi gpiochip", "Init gpio for lgpio"]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: p.rectangle(0, 0, 400, 10), kavrendol.RangeError, "ERR:line point out of screen area!"),
        (lambda p: p.circle(400, 10, 5), kavrendol.RangeError, "ERR:circle center point out of screen area!"),
        (lambda p: p.text(400, 10, "A"), kavrendol.RangeError, "ERR:draw char point out of screen area!"),
        (lambda p: p.point(321, 5), kavrendol.RangeError, "ERR:point out of screen area! x:321 y:5"),
        (lambda p: p.point(-1, 5), kavrendol.RangeError, "ERR:point out of screen area! x:65535 y:5"),
        (lambda p: p.display_area((10, 10, 5, 5)), kavrendol.RangeError,
         "ERR:area start beyond its end! xs:10 ys:10 xe:5 ye:5"),
        (lambda p: p.show_bmp("no such file.bmp"), kavrendol.PictureError, "open bmp file failed"),
        (lambda p: p.show_picture(__file__), kavrendol.PictureError, "picture .*: not a picture"),
        (lambda p: p.show_picture("missing.png"), kavrendol.PictureError,
         r"picture missing.png: cannot be opened \(No such file or directory\)"),
        (lambda p: p.show_picture(__file__, fit=7), kavrendol.PictureError, "fit 7 not known"),
        (lambda p: p.point(70000, 5), kavrendol.RangeError, "x=70000 is beyond"),
        (lambda p: p.clear(0x10000), kavrendol.RangeError, "not an RGB565 value"),
        (lambda p: p.clear((0, 0, 256)), kavrendol.RangeError, "0 to 255"),
        (lambda p: p.clear("red"), TypeError, "RGB565 value or an"),
        (lambda p: p.backlight(101), kavrendol.RangeError, "0 to 100 percent"),
        (lambda p: p.text(0, 0, "é"), UnicodeEncodeError, "ascii"),
        (lambda p: p.text(0, 0, "a\0b"), ValueError, "NUL"),
        (lambda p: p.show_bmp("a\0b"), ValueError, "NUL"),
        (lambda p: p.show_picture(__file__, fit="stretch"), ValueError, "fit must be"),
        (lambda p: p.display_area((0, 0, 1)), ValueError, r"\(x0, y0, x1, y1\)"),
        (lambda p: setattr(p, "speed_hz", 0), kavrendol.RangeError, "speed_hz must be"),
    ],
)
def test_refusals_raise_with_the_library_message(panel, call, error, message):
    with pytest.raises(error, match=message):
        call(panel)


def test_a_line_partly_off_the_canvas_names_its_dots():
    with kavrendol.Panel(rotate=3) as panel:
        with pytest.raises(kavrendol.RangeError) as raised:
            panel.line(300, 8, 400, 8)
    text = str(raised.value)
    assert text.startswith("ERR:point out of screen area! x:321 y:8\n")
    assert text.endswith("such lines)")
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, kavrendol.Error)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(rotate=4), kavrendol.RangeError, "rotate must be 0, 1, 2 or 3"),
        (dict(speed_hz=0), kavrendol.RangeError, "speed_hz must be"),
        (dict(panel="waveshare-2inch"), ValueError, "panel descriptors are not in this build"),
    ],
)
def test_a_panel_refused_opens_nothing(arguments, error, message):
    with pytest.raises(error, match=message):
        kavrendol.Panel(**arguments)
    with kavrendol.Panel():
        pass


def test_one_panel_at_a_time_and_close_frees_the_lines(folder):
    first = kavrendol.Panel()
    with pytest.raises(kavrendol.Error, match="a panel is open already"):
        kavrendol.Panel()
    first.close()
    # The second panel claims the reset and data/command lines again: were they
    # still held, its writes would not reach the controller.
    with kavrendol.Panel(rotate=0) as second:
        second.clear(kavrendol.RED)
        second.display()
        assert (panel_png(folder) == kavrendol.RED).all()
    assert second.closed
    # A panel dropped without close() gives its lines back too.
    third = kavrendol.Panel()
    del third
    with kavrendol.Panel(rotate=0) as fourth:
        fourth.clear(kavrendol.BLUE)
        fourth.display_changed()
        assert (panel_png(folder) == kavrendol.BLUE).all()


def test_speed_backlight_and_pushes(folder):
    with kavrendol.Panel(rotate=1, speed_hz=62_500_000) as panel:
        assert panel.speed_hz == 62_500_000
        panel.speed_hz = 32_000_000
        assert panel.speed_hz == 32_000_000
        panel.backlight(50)
        panel.clear(kavrendol.BLACK)
        panel.display_changed()
        sent = panel.wire_seconds
        panel.display_changed()
        assert panel.wire_seconds == sent  # nothing changed, nothing sent
        np.asarray(panel.canvas)[10, 20] = kavrendol.WHITE
        panel.display_changed()
        one_pixel = (panel.wire_seconds - sent) * panel.speed_hz / 8
        assert one_pixel < 20  # the address window and one pixel
        panel.rectangle(0, 0, 50, 50, colour=kavrendol.GREEN, fill=True)
        panel.display_area((0, 0, 50, 50))
        shown = panel_png(folder)
        assert shown[10, 239 - 10] == kavrendol.GREEN  # logical (10, 10) in rotation 1
        assert panel.size == (320, 240)


def test_no_gpio_chip_raises_the_library_line(tmp_path):
    # The stand-in reads its settings once a process: a process of its own.
    import os
    import subprocess
    import sys

    env = dict(os.environ, KVSIM_MISSING="gpiochip0,gpiochip4", KVSIM_VIRTUAL_TIME="1", KVSIM_WINDOW="0")
    env.pop("KVSIM_PNG", None)
    program = "import kavrendol\ntry:\n    kavrendol.Panel()\nexcept kavrendol.Error as e:\n    print(repr(e))\n"
    done = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "Error('gpiochip0 open failed')"
