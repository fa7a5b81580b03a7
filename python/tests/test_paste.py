"""Pixels from Python: every PIL mode against Pillow's own conversion to RGB
(reduced to RGB565), numpy arrays of every accepted layout and strides, placing
and clipping in every rotation, dithering, and the refusals."""

import numpy as np
import pytest
from PIL import Image

import kavrendol
from kvtest import pillow_rgb565, to_rgb565

RNG = np.random.default_rng(29)
SOURCE = Image.fromarray(RNG.integers(0, 256, (240, 320, 3), dtype=np.uint8))
# With an alpha channel of its own: paste reads no alpha, as Pillow's
# conversion to RGB keeps none.
TRANSLUCENT = Image.fromarray(RNG.integers(0, 256, (240, 320, 4), dtype=np.uint8), "RGBA")


def image_in(mode):
    """The test picture in `mode`, as Pillow converts it."""
    if mode in ("I;16", "I;16B"):
        grey = np.asarray(SOURCE.convert("L"), dtype=np.uint16) * 257
        return Image.fromarray(grey.astype("<u2" if mode == "I;16" else ">u2"), mode)
    if mode == "PA":
        return SOURCE.convert("P").convert("PA")
    if mode in ("RGBA", "RGBa", "LA", "La"):
        return TRANSLUCENT.convert(mode[0] + "A" if mode == "La" else "RGBA").convert(mode)
    try:
        return SOURCE.convert(mode)
    except ValueError as refused:
        pytest.skip(f"Pillow makes no {mode} picture from RGB here: {refused}")


MODES = ["1", "L", "LA", "La", "P", "PA", "RGB", "RGBA", "RGBa", "RGBX", "CMYK", "YCbCr", "LAB", "HSV", "I", "F",
         "I;16", "I;16B"]


@pytest.mark.parametrize("mode", MODES)
def test_every_pil_mode_as_pillow_converts_it(panel, mode):
    image = image_in(mode)
    try:
        expected = pillow_rgb565(image)
    except ValueError:
        # Pillow cannot convert it (La): paste says so with Pillow's own error.
        with pytest.raises(ValueError, match="conversion"):
            panel.paste(image)
        return
    panel.clear(0)
    panel.paste(image)
    assert (np.asarray(panel.canvas) == expected).all()


def layouts():
    rgb = np.asarray(SOURCE)
    rgba = np.asarray(SOURCE.convert("RGBA"))
    grey = np.asarray(SOURCE.convert("L"))
    values = to_rgb565(rgb)
    bgr = np.ascontiguousarray(rgb[..., ::-1])
    planar = np.ascontiguousarray(rgb.transpose(2, 0, 1)).transpose(1, 2, 0)  # channels far apart
    return {
        "rgb": (rgb, values),
        "rgba": (rgba, values),
        "flipped and every other column": (rgb[::-1, ::2], values[::-1, ::2]),
        "bgr read backwards": (bgr[..., ::-1], values),
        "channel planes": (planar, values),
        "transposed": (rgb.transpose(1, 0, 2)[:200], to_rgb565(rgb.transpose(1, 0, 2)[:200])),
        "grey": (grey, to_rgb565(np.stack([grey] * 3, axis=-1))),
        "rgb565": (values, values),
        "rgb565 big-endian": (values.astype(">u2"), values),
        "rgb565 little-endian, strided": (values.astype("<u2")[:, ::-1], values[:, ::-1]),
        "memoryview of bytes": (memoryview(rgb.tobytes()).cast("B", rgb.shape), values),
    }


@pytest.mark.parametrize("name", list(layouts()))
def test_numpy_layouts_and_strides(panel, name):
    source, expected = layouts()[name]
    panel.clear(0)
    panel.paste(source)
    a = np.asarray(panel.canvas)
    rows, columns = expected.shape
    assert (a[:rows, :columns] == expected[:240, :320]).all()
    assert (a[rows:, :] == 0).all() and (a[:, columns:] == 0).all()


@pytest.mark.parametrize("panel", [0, 1, 2, 3], indirect=True)
@pytest.mark.parametrize("x, y", [(0, 0), (-7, -3), (200, 100), (-50, 230), (400, 0), (0, -300)])
def test_placing_and_clipping(panel, x, y):
    block = np.asarray(SOURCE)[:60, :90]
    panel.clear(kavrendol.WHITE)
    panel.paste(block, x=x, y=y)
    a = np.asarray(panel.canvas)
    expected = np.full(a.shape, kavrendol.WHITE, dtype=np.uint16)
    values = to_rgb565(block)
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + 90, panel.width), min(y + 60, panel.height)
    if x0 < x1 and y0 < y1:
        expected[y0:y1, x0:x1] = values[y0 - y:y1 - y, x0 - x:x1 - x]
    assert (a == expected).all()


def test_the_same_picture_through_pil_numpy_and_the_canvas(panel):
    panel.paste(SOURCE)
    first = np.asarray(panel.canvas).copy()
    panel.clear(0)
    panel.paste(np.asarray(SOURCE))
    assert (np.asarray(panel.canvas) == first).all()
    # The canvas itself (big-endian RGB565) pasted onto itself, moved.
    panel.paste(panel.canvas, x=10, y=5)
    assert (np.asarray(panel.canvas)[5:, 10:] == first[:-5, :-10]).all()


def test_dithering_keeps_the_colours_within_a_level(panel):
    smooth = np.tile(np.linspace(0, 255, 320, dtype=np.float64), (240, 1))
    rgb = np.stack([smooth, smooth[:, ::-1], np.full_like(smooth, 100.4)], axis=-1).astype(np.uint8)
    panel.paste(rgb, dither=True)
    a = np.asarray(panel.canvas).astype(np.int32)
    red = (a >> 11) * 255 / 31
    green = ((a >> 5) & 63) * 255 / 63
    assert np.abs(red - rgb[..., 0]).max() <= 255 / 31 + 1
    assert np.abs(green - rgb[..., 1]).max() <= 255 / 63 + 1
    # Error diffusion keeps an area's mean where the source has it (blue 100,
    # between the panel's levels 98.7 and 106.9); the top bits alone take the
    # level below on every pixel.
    blue = (a & 31) * 255 / 31
    assert abs(blue.mean() - 100) < 0.3
    panel.paste(rgb, dither=False)
    plain = (np.asarray(panel.canvas).astype(np.int32) & 31) * 255 / 31
    assert abs(plain.mean() - 100) > 1.0


@pytest.mark.parametrize(
    "image, message",
    [
        (np.zeros((10, 10), dtype=np.float32), "not a buffer of format 'f'"),
        (np.zeros((10, 10, 2), dtype=np.uint8), "with 3 dimensions"),
        (np.zeros((10, 10), dtype=np.uint32), "format 'I'"),
        (b"\x00" * 300, "with 1 dimensions"),
        ("a picture", "paste takes a PIL Image"),
    ],
)
def test_what_paste_refuses(panel, image, message):
    with pytest.raises(TypeError, match=message):
        panel.paste(image)


def test_a_lazily_loaded_picture_file(panel, tmp_path):
    path = tmp_path / "photo.png"
    SOURCE.save(path)
    with Image.open(path) as image:  # not loaded until paste asks
        panel.paste(image)
    assert (np.asarray(panel.canvas) == pillow_rgb565(SOURCE)).all()


def test_pastes_from_threads_take_turns(panel):
    # Each paste runs with the interpreter unlocked, under the module's library
    # lock: threads pasting and pushing at once leave one whole picture.
    import threading

    blocks = [np.full((240, 320), colour, dtype=np.uint16) for colour in (kavrendol.RED, kavrendol.BLUE)]

    def work(block):
        for _ in range(50):
            panel.paste(block)
            panel.display_changed()

    threads = [threading.Thread(target=work, args=(b,)) for b in blocks]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    a = np.asarray(panel.canvas)
    assert (a == kavrendol.RED).all() or (a == kavrendol.BLUE).all()
