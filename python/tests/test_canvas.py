"""The canvas as a buffer: numpy's view of the frame buffer, both ways, in every
rotation, and its lifetime against its panel's."""

import ctypes
import gc
import sys

import numpy as np
import pytest

import kavrendol
from kvtest import logical_to_panel, panel_png

ROTATIONS = [0, 1, 2, 3]


@pytest.mark.parametrize("panel", ROTATIONS, indirect=True)
def test_view_is_the_frame_in_logical_rows_and_columns(panel, folder):
    a = np.asarray(panel.canvas)
    assert a.shape == (panel.height, panel.width)
    assert a.dtype == np.dtype(">u2")
    assert not a.flags.owndata
    # numpy writes; the C++ push sends what it wrote, where the rotation puts it.
    panel.clear(kavrendol.WHITE)
    spots = {(0, 0): kavrendol.RED, (panel.width - 1, 0): kavrendol.GREEN, (5, panel.height - 1): kavrendol.BLUE}
    for (x, y), colour in spots.items():
        a[y, x] = colour
    panel.display()
    shown = panel_png(folder)
    for (x, y), colour in spots.items():
        column, row = logical_to_panel(panel.rotate, x, y)
        assert shown[row, column] == colour
    # The C++ drawing writes; numpy sees it at once (a dot of size 1 at (x, y)
    # lights pixel (x - 1, y - 1)).
    panel.point(11, 21, kavrendol.YELLOW)
    assert a[20, 10] == kavrendol.YELLOW
    panel.rectangle(30, 40, 35, 44, colour=kavrendol.BLUE, fill=True)
    assert (a[39:43, 30:34] == kavrendol.BLUE).all()  # dot rows 40 .. 43, each lighting the row above


@pytest.mark.parametrize("panel", ROTATIONS, indirect=True)
def test_memoryview_and_plain_buffer_requests(panel):
    m = memoryview(panel.canvas)
    assert m.format == ">H" and m.shape == (panel.height, panel.width) and not m.readonly
    panel.clear(0x1234)
    assert bytes(m)[:4] == b"\x12\x34\x12\x34" and len(m.tobytes()) == 153600
    # A consumer that asks for no strides gets the buffer only where it is
    # contiguous (rotation 0); for the others it is refused, never misread.
    buffer = (ctypes.c_char * 200)()
    get = ctypes.pythonapi.PyObject_GetBuffer
    get.argtypes = [ctypes.py_object, ctypes.c_void_p, ctypes.c_int]
    release = ctypes.pythonapi.PyBuffer_Release
    release.argtypes = [ctypes.c_void_p]
    simple = 0
    if panel.rotate == 0:
        assert get(panel.canvas, ctypes.addressof(buffer), simple) == 0
        release(ctypes.addressof(buffer))
    else:
        with pytest.raises(BufferError, match="not contiguous"):
            get(panel.canvas, ctypes.addressof(buffer), simple)


def test_a_view_outliving_its_panel_keeps_the_frame():
    panel = kavrendol.Panel(rotate=3)
    canvas = panel.canvas
    before = sys.getrefcount(canvas)
    a = np.asarray(canvas)
    assert sys.getrefcount(canvas) == before + 1  # the array holds the view
    panel.clear(kavrendol.GREEN)
    panel.close()
    del panel, canvas
    gc.collect()
    # The frame is still there (under AddressSanitizer a freed one would fail).
    assert (a == kavrendol.GREEN).all()
    a[:] = kavrendol.RED
    assert int(a.sum()) == kavrendol.RED * a.size
    # A new panel draws into a frame of its own, not the old one.
    with kavrendol.Panel(rotate=3) as other:
        other.clear(kavrendol.BLUE)
        assert (a == kavrendol.RED).all()
        assert (np.asarray(other.canvas) == kavrendol.BLUE).all()
    del a
    gc.collect()


def test_drawing_after_close_is_refused_and_the_view_stays_apart():
    with kavrendol.Panel() as panel:
        a = np.asarray(panel.canvas)
    assert panel.closed
    with pytest.raises(kavrendol.Error, match="the panel is closed"):
        panel.clear()
    with pytest.raises(kavrendol.Error, match="the panel is closed"):
        panel.display_changed()
    a[0, 0] = 1  # still its own memory
    panel.close()  # closing again does nothing
