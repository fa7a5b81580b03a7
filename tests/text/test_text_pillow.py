"""Gui_draw_text against Pillow's ImageDraw.text: the same font file and size
(the same FreeType underneath), drawn by tests/text/text_canvas onto a canvas of a
known background and by Pillow onto an 8-bit RGB image of the same background
(the canvas's colours widened, top bits repeated), which is then reduced to RGB565
by its top bits. Checked: the ink boxes (pixels off the background) within one
pixel on every side, the mean difference over them under 2 levels of each RGB565
channel, and the measured width within one pixel of Pillow's textlength. Pillow
lays text out with its default engine (HarfBuzz through raqm where installed: the
fonts' unhinted advances and kerning), as the canvas does.

Usage: test_text_pillow.py TEXT_CANVAS"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFont
except ImportError as missing:
    print("SKIP: %s (python3-pil, python3-numpy)" % missing)
    sys.exit(77)

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def widened(c):
    r, g, b = c >> 11, (c >> 5) & 63, c & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def channels(c):
    c = c.astype(np.int32)
    return np.stack([c >> 11, (c >> 5) & 63, c & 31], axis=-1)


def to565(rgb):
    v = rgb.astype(np.uint32)
    return ((v[..., 0] >> 3) << 11 | (v[..., 1] >> 2) << 5 | (v[..., 2] >> 3)).astype(np.uint16)


def ink_box(canvas, background):
    ys, xs = np.nonzero(canvas != background)
    if len(xs) == 0:
        return None
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1)


class Against_pillow(unittest.TestCase):
    def draw(self, font, face, size, x, y, text, colour=0x0000, background=0xFFFF, rotate=3):
        size_xy = (320, 240) if rotate in (1, 3) else (240, 320)
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "canvas.raw")
            run = subprocess.run([TOOL, "--rotate", str(rotate), "--background", "%04X" % background, out, font,
                                  str(face), str(size), str(x), str(y), "%04X" % colour, text],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            canvas = np.fromfile(out, dtype="<u2").reshape(size_xy[1], size_xy[0])
        fields = run.stdout.split()
        measured = dict(zip(fields[-8::2], map(int, fields[-7::2])))
        return canvas, measured

    def pillow(self, font, face, size, x, y, text, colour=0x0000, background=0xFFFF, rotate=3):
        size_xy = (320, 240) if rotate in (1, 3) else (240, 320)
        image = Image.new("RGB", size_xy, widened(background))
        pil_font = ImageFont.truetype(font, size, index=face)
        ImageDraw.Draw(image).text((x, y), text, font=pil_font, fill=widened(colour))
        return to565(np.asarray(image)), pil_font

    def compare(self, font, face, size, x, y, text, colour=0x0000, background=0xFFFF, rotate=3):
        canvas, measured = self.draw(font, face, size, x, y, text, colour, background, rotate)
        reference, pil_font = self.pillow(font, face, size, x, y, text, colour, background, rotate)
        ours, theirs = ink_box(canvas, background), ink_box(reference, background)
        label = "%s %d px %r rotation %d" % (os.path.basename(font), size, text, rotate)
        self.assertIsNotNone(theirs, label)
        self.assertIsNotNone(ours, label + ": nothing drawn")
        for a, b in zip(ours, theirs):
            self.assertLessEqual(abs(a - b), 1, "%s: ink box %s, Pillow's %s" % (label, ours, theirs))
        box = (min(ours[0], theirs[0]), min(ours[1], theirs[1]), max(ours[2], theirs[2]), max(ours[3], theirs[3]))
        area = (slice(box[1], box[3]), slice(box[0], box[2]))
        difference = np.abs(channels(canvas[area]) - channels(reference[area])).mean()
        self.assertLess(difference, 2, "%s: mean difference %.3f levels" % (label, difference))
        # The canvas beyond the ink box is untouched.
        outside = canvas.copy()
        outside[area] = background
        self.assertTrue((outside == background).all(), label)
        if "\n" not in text:
            self.assertLessEqual(abs(measured["width"] - pil_font.getlength(text)), 1, label)
        ascent, descent = pil_font.getmetrics()
        self.assertEqual((measured["ascent"], measured["descent"]), (ascent, descent), label)
        return difference

    def test_latin_at_several_sizes(self):
        for size in (12, 20, 32, 80):
            self.compare(DEJAVU, 0, size, 6, 10, "Hello, World!")
        self.compare(DEJAVU, 0, 80, 10, 60, "12:34")
        self.compare(DEJAVU_SERIF, 0, 28, 4, 100, "Gauge 73 % Ág")

    def test_kerning_and_accents(self):
        self.compare(DEJAVU, 0, 40, 5, 20, "AVATAR Wave Ty")
        self.compare(DEJAVU, 0, 24, 5, 20, "Ça déjà été, naïve Ørsted")
        self.compare(DEJAVU, 0, 24, 5, 20, "Привет, мир")

    def test_cjk_faces(self):
        self.compare(NOTO_CJK, 0, 24, 5, 20, "日本語のテキスト")
        self.compare(NOTO_CJK, 2, 32, 5, 100, "你好，世界")

    def test_colours_over_a_background(self):
        self.compare(DEJAVU, 0, 32, 10, 50, "Colour 42", colour=0xF800, background=0x001F)
        self.compare(DEJAVU, 0, 32, 10, 50, "Colour 42", colour=0x07E0, background=0x8410)

    def test_every_rotation(self):
        for rotate in range(4):
            self.compare(DEJAVU, 0, 32, 7, 30, "Rotate 90°", colour=0x001F, rotate=rotate)

    def test_clipped_at_the_edges(self):
        # Starts left of and above the canvas, runs off its right side.
        self.compare(DEJAVU, 0, 48, -13, -9, "Edges clipped well beyond")
        canvas, _ = self.draw(DEJAVU, 0, 48, 300, 220, "Off")
        reference, _ = self.pillow(DEJAVU, 0, 48, 300, 220, "Off")
        self.assertTrue((canvas == reference).all() or np.abs(channels(canvas) - channels(reference)).max() <= 1)


if __name__ == "__main__":
    for path in (DEJAVU, DEJAVU_SERIF, NOTO_CJK):
        if not os.path.exists(path):
            print("SKIP: no %s (fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-cjk)" % path)
            sys.exit(77)
    probe = subprocess.run([TOOL, "/dev/null", DEJAVU, "0", "12", "0", "0", "0", "probe"], capture_output=True,
                           text=True, timeout=60)
    if "not built in" in probe.stdout:
        print("SKIP: outline text built without FreeType")
        sys.exit(77)
    unittest.main(verbosity=2)
