"""Gui_show_picture against Pillow: pictures written by Pillow and ImageMagick, drawn
onto a canvas of a known background by tests/picture/picture_canvas, compared with
Pillow's decoding of the same file scaled by the same rule (an area average when
shrinking, linear interpolation when enlarging, the JPEG first reduced as Pillow's
draft reduces it, turned by its EXIF orientation, blended over the background).

Tolerances, in units of the panel's channels (32 levels of red and blue, 64 of
green), with dithering off: 0 for pictures drawn 1:1 (palettes, BMP, lossless
colour), 1 where scaling's rounding differs from the reference's floating point.
The dithered gradient is checked by its 8 x 8 block means; refusals by their
message and an untouched canvas.

Usage: test_pictures.py PICTURE_CANVAS HAVE_JPEG HAVE_WEBP
       test_pictures.py --seeds FOLDER   (writes small pictures of every kind the
                                          tests use, the fuzz targets' seeds)"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SEEDS = len(sys.argv) == 3 and sys.argv[1] == "--seeds"
TOOL, HAVE_JPEG, HAVE_WEBP = None, True, True
if not SEEDS:
    TOOL = os.path.abspath(sys.argv.pop(1))
    HAVE_JPEG = sys.argv.pop(1).upper() in ("1", "ON", "TRUE", "YES")
    HAVE_WEBP = sys.argv.pop(1).upper() in ("1", "ON", "TRUE", "YES")
try:
    import numpy as np
    from PIL import Image, ImageOps
except ImportError as missing:
    print("SKIP: %s (python3-pil, python3-numpy)" % missing)
    sys.exit(77)

BACKGROUND = 0x8410  # grey: 16, 32, 16
FIT, FILL, NONE = 0, 1, 2
CANVAS_W, CANVAS_H = 320, 240  # rotation 3, the demo's


def widened(c):
    """RGB565 values as the panel shows them, 8 bits a channel (top bits repeated)."""
    c = c.astype(np.uint32)
    r, g, b = c >> 11, (c >> 5) & 63, c & 31
    return np.stack([(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)], axis=-1)


def channels(c):
    c = c.astype(np.int32)
    return np.stack([c >> 11, (c >> 5) & 63, c & 31], axis=-1)


def to565(rgb):
    """8-bit values (floats rounded) to RGB565 by their top bits, as the loader does."""
    v = np.clip(np.floor(rgb + 0.5), 0, 255).astype(np.uint32)
    return ((v[..., 0] >> 3) << 11 | (v[..., 1] >> 2) << 5 | (v[..., 2] >> 3)).astype(np.uint16)


def weights(source, virtual, first, count):
    """The resampling matrix of one axis: count x source."""
    m = np.zeros((count, source))
    for k in range(count):
        g = first + k
        if virtual == source:
            m[k, g] = 1
        elif virtual < source:
            start, end = g * source / virtual, (g + 1) * source / virtual
            for i in range(int(np.floor(start)), int(np.ceil(end))):
                m[k, i] = (min(end, i + 1) - max(start, i)) * virtual / source
        else:
            c = (g + 0.5) * source / virtual - 0.5
            left = int(np.floor(c))
            if left < 0:
                m[k, 0] = 1
            elif left + 1 >= source:
                m[k, source - 1] = 1
            else:
                m[k, left + 1] = c - left
                m[k, left] = 1 - (c - left)
    return m


def place(w, h, x, y, tw, th, fit):
    """(virtual w, h, window left, top, width, height, canvas x, y) as the module places it."""
    left = top = px = py = 0
    if fit == NONE:
        vw, vh, sw, sh = w, h, min(w, tw), min(h, th)
    else:
        by_height = (w * th <= h * tw) == (fit == FIT)
        if by_height:
            vh, vw = th, max(1, (w * th + h // 2) // h)
        else:
            vw, vh = tw, max(1, (h * tw + w // 2) // w)
        if fit == FIT:
            vw, vh = min(vw, tw), min(vh, th)
            px, py, sw, sh = (tw - vw) // 2, (th - vh) // 2, vw, vh
        else:
            vw, vh = max(vw, tw), max(vh, th)
            left, top, sw, sh = (vw - tw) // 2, (vh - th) // 2, tw, th
    ax, ay = x + px, y + py
    sw, sh = min(sw, max(0, CANVAS_W - ax)), min(sh, max(0, CANVAS_H - ay))
    return vw, vh, left, top, sw, sh, ax, ay


def pillow_rgba(path, stored_virtual=None):
    """Pillow's decoding as float RGBA (alpha 0..1) turned upright; a JPEG reduced as
    Pillow's draft reduces it for the stored size `stored_virtual`."""
    with Image.open(path) as im:
        if im.format == "JPEG" and stored_virtual is not None:
            im.draft(im.mode, stored_virtual)
        im = ImageOps.exif_transpose(im)
        im = im.convert("RGBA")
        a = np.asarray(im).astype(np.float64)
    rgba = a.copy()
    rgba[..., 3] /= 255
    return rgba


def stored_size(path):
    with Image.open(path) as im:
        orientation = im.getexif().get(0x0112, 1)
        return im.size, orientation


def expected(path, x, y, tw, th, fit, background=BACKGROUND):
    """The canvas Pillow's decoding gives, as RGB565, by the module's rule."""
    (sw_, sh_), orientation = stored_size(path)
    swap = orientation in (5, 6, 7, 8)
    w, h = (sh_, sw_) if swap else (sw_, sh_)
    vw, vh, left, top, cw, ch, ax, ay = place(w, h, x, y, tw, th, fit)
    canvas = np.full((CANVAS_H, CANVAS_W), background, np.uint16)
    if cw <= 0 or ch <= 0:
        return canvas
    stored_virtual = (vh, vw) if swap else (vw, vh)
    rgba = pillow_rgba(path, stored_virtual)
    ph, pw = rgba.shape[:2]
    # The reduction scales the virtual size's relation to the decoded picture.
    premultiplied = rgba[..., :3] * rgba[..., 3:4]
    my, mx = weights(ph, vh, top, ch), weights(pw, vw, left, cw)
    colour = np.einsum("lj,kjc->klc", mx, np.einsum("ki,ijc->kjc", my, premultiplied))
    alpha = (my @ rgba[..., 3] @ mx.T)[..., None]
    under = widened(np.array(background)).astype(np.float64)
    blended = colour + under * (1 - alpha)
    canvas[ay:ay + ch, ax:ax + cw] = to565(blended)
    return canvas


def photo(w, h, seed=1):
    """A smooth picture with fine detail: gradients, rings and a fine checker."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    r = 127 + 127 * np.sin(xx / 17.0 + yy / 29.0)
    g = 255 * xx / max(1, w - 1)
    b = 127 + 127 * np.cos(np.hypot(xx - w / 3, yy - h / 2) / (7.0 + seed))
    checker = ((xx.astype(int) + yy.astype(int)) % 2) * 60 - 30
    a = np.stack([r, g + checker * (yy > h / 2), b], axis=-1)
    return Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), "RGB")


def asymmetric():
    """60 x 40, a different colour in each quadrant and a mark near one corner."""
    a = np.zeros((40, 60, 3), np.uint8)
    a[:20, :30] = (255, 0, 0)
    a[:20, 30:] = (0, 255, 0)
    a[20:, :30] = (0, 0, 255)
    a[20:, 30:] = (255, 255, 0)
    a[2:6, 2:10] = (255, 255, 255)
    return Image.fromarray(a, "RGB")


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pictures-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def draw(self, path, x=0, y=0, w=CANVAS_W, h=CANVAS_H, fit=FIT, dither=False, options=()):
        out = self.path("canvas.raw")
        args = [TOOL] + (["--no-dither"] if not dither else []) + list(options)
        args += [out, path, str(x), str(y), str(w), str(h), str(fit)]
        run = subprocess.run(args, capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        # Split at newlines alone: the module's lines end in "\r\n".
        lines = [l for l in run.stdout.decode(errors="replace").split("\n")[:-1] if not l.startswith("img w*h")]
        result = int(lines[-1].split()[1])
        canvas = np.fromfile(out, dtype="<u2").reshape(CANVAS_H, CANVAS_W)
        os.remove(out)
        return result, lines[:-1], canvas

    def assertClose(self, canvas, reference, tolerance, what=""):
        diff = np.abs(channels(canvas) - channels(reference))
        worst = diff.max()
        if worst > tolerance:
            at = np.unravel_index(np.argmax(diff.max(axis=-1)), canvas.shape)
            self.fail("%s: off by %d panel levels at (x %d, y %d): %04X, expected %04X" %
                      (what, worst, at[1], at[0], canvas[at], reference[at]))

    def check(self, path, tolerance, x=0, y=0, w=CANVAS_W, h=CANVAS_H, fit=FIT, what=""):
        result, printed, canvas = self.draw(path, x, y, w, h, fit)
        self.assertEqual((result, printed), (0, []), what)
        self.assertClose(canvas, expected(path, x, y, w, h, fit), tolerance, what or path)

    # --- pictures ----------------------------------------------------------------

    def test_lossless_pictures_drawn_one_to_one_are_exact(self):
        picture = photo(200, 150)
        palette = picture.quantize(200)
        grey = picture.convert("L")
        cases = {
            "rgb.png": lambda p: picture.save(p),
            "palette.png": lambda p: palette.save(p),
            "grey.png": lambda p: grey.save(p),
            "grey2.png": lambda p: subprocess.run(["convert", self.path("grey.png"), "-colorspace", "Gray", "-depth", "2", p],
                                                  check=True),
            "rgb16.png": lambda p: subprocess.run(["convert", self.path("rgb.png"), "-depth", "16", p], check=True),
            "interlaced.png": lambda p: subprocess.run(["convert", self.path("rgb.png"), "-interlace", "PNG", p], check=True),
            "rgb24.bmp": lambda p: picture.save(p),
            "palette8.bmp": lambda p: palette.save(p),
            "rle8.bmp": lambda p: subprocess.run(["convert", self.path("palette8.bmp"), "-compress", "RLE", "BMP3:" + p], check=True),
            "grey1.png": lambda p: grey.convert("1").save(p),
        }
        if HAVE_WEBP:
            cases["lossless.webp"] = lambda p: picture.save(p, lossless=True)
        for name, make in cases.items():
            with self.subTest(picture=name):
                make(self.path(name))
                self.check(self.path(name), 0, 40, 30, 250, 200, NONE, name)

    def test_palette_pictures_are_exact_with_dithering_on(self):
        palette = photo(120, 90).quantize(64)
        for name in ("dither-palette.png", "dither-palette.bmp"):
            palette.save(self.path(name))
            result, printed, canvas = self.draw(self.path(name), 10, 10, 200, 200, NONE, dither=True)
            self.assertEqual(result, 0)
            self.assertClose(canvas, expected(self.path(name), 10, 10, 200, 200, NONE), 0, name)

    def test_scaled_like_the_reference(self):
        photo(500, 333).save(self.path("wide.png"))
        # Palette pictures are scaled in their palette's colours, never expanded.
        photo(500, 333).quantize(200).save(self.path("wide-palette.png"))
        photo(37, 61).quantize(16).save(self.path("small-palette.png"))
        photo(37, 61).save(self.path("small.png"))
        photo(900, 700).save(self.path("large.bmp"))
        cases = [
            ("wide.png", (0, 0, 320, 240, FIT)),     # shrunk by 1.5625, letterboxed
            ("wide.png", (20, 10, 100, 200, FILL)),  # covers a tall box, cropped
            ("wide.png", (300, 200, 100, 100, FIT)),  # partly off the canvas
            ("small.png", (0, 0, 320, 240, FIT)),    # enlarged
            ("small.png", (5, 5, 300, 50, FILL)),    # enlarged across, cropped down
            ("wide-palette.png", (0, 0, 320, 240, FIT)),
            ("wide-palette.png", (20, 10, 100, 200, FILL)),
            ("wide-palette.png", (0, 0, 500, 200, NONE)),  # 1:1 across, cropped
            ("small-palette.png", (5, 5, 300, 50, FILL)),
            ("large.bmp", (0, 0, 320, 240, FIT)),    # a BMP larger than the canvas
            ("large.bmp", (10, 10, 64, 64, NONE)),
        ]
        for name, (x, y, w, h, fit) in cases:
            with self.subTest(picture=name, box=(x, y, w, h, fit)):
                self.check(self.path(name), 1, x, y, w, h, fit, name)

    @unittest.skipUnless(HAVE_JPEG, "built without JPEG")
    def test_jpegs_reduced_by_the_library_then_averaged(self):
        picture = photo(1600, 1200)
        picture.save(self.path("photo.jpg"), quality=92)
        picture.convert("L").save(self.path("grey.jpg"), quality=92)
        picture.convert("CMYK").save(self.path("cmyk-pillow.jpg"), quality=92)
        subprocess.run(["convert", self.path("photo.jpg"), "-colorspace", "CMYK", self.path("cmyk-magick.jpg")], check=True)
        picture.save(self.path("progressive.jpg"), quality=90, progressive=True)
        cases = [("photo.jpg", (0, 0, 320, 240, FIT)),    # at 1/4: 400 x 300, averaged
                 ("photo.jpg", (0, 0, 180, 200, FIT)),    # at 1/8
                 ("photo.jpg", (0, 0, 100, 100, FILL)),
                 ("photo.jpg", (0, 0, 320, 240, NONE)),   # whole, cropped
                 ("grey.jpg", (0, 0, 320, 240, FIT)),
                 ("cmyk-pillow.jpg", (0, 0, 320, 240, FIT)),
                 ("cmyk-magick.jpg", (0, 0, 320, 240, FIT)),
                 ("progressive.jpg", (0, 0, 320, 240, FIT))]
        for name, (x, y, w, h, fit) in cases:
            with self.subTest(picture=name, box=(x, y, w, h, fit)):
                self.check(self.path(name), 1, x, y, w, h, fit, name)

    @unittest.skipUnless(HAVE_WEBP, "built without WebP")
    def test_webps_reduced_by_the_library_then_averaged(self):
        picture = photo(1600, 1200)
        picture.save(self.path("photo.webp"), quality=95)
        picture.save(self.path("photo-lossless.webp"), lossless=True)
        rgba = picture.convert("RGBA")
        rgba.putalpha(Image.linear_gradient("L").resize(picture.size))
        rgba.save(self.path("photo-alpha.webp"), quality=95)
        # libwebp scales a lossy picture in its YUV planes, before turning them into
        # RGB: where colours are clipped at the edge of the RGB cube the average of
        # the clipped colours differs from the clipped average by a few levels, so
        # the worst pixel may be off by 3 while the mean stays under a third of one.
        cases = [("photo.webp", (0, 0, 320, 240, FIT), 1),           # at 1/4: 400 x 300, averaged
                 ("photo.webp", (0, 0, 180, 200, FIT), 3),           # at 1/8
                 ("photo.webp", (0, 0, 100, 100, FILL), 3),
                 ("photo-lossless.webp", (0, 0, 320, 240, FIT), 1),
                 ("photo-alpha.webp", (10, 10, 300, 200, FIT), 1)]
        for name, (x, y, w, h, fit), tolerance in cases:
            with self.subTest(picture=name, box=(x, y, w, h, fit)):
                result, printed, canvas = self.draw(self.path(name), x, y, w, h, fit)
                self.assertEqual((result, printed), (0, []), name)
                reference = expected(self.path(name), x, y, w, h, fit)
                self.assertClose(canvas, reference, tolerance, name)
                self.assertLess(np.abs(channels(canvas) - channels(reference)).mean(), 0.3, name)

    def orientations(self, extension):
        """The asymmetric picture stored eight ways, each tagged so that it shows upright."""
        upright = asymmetric()
        # The stored picture for each tag: the inverse of what the tag asks.
        stored = {1: upright, 2: upright.transpose(Image.FLIP_LEFT_RIGHT), 3: upright.transpose(Image.ROTATE_180),
                  4: upright.transpose(Image.FLIP_TOP_BOTTOM), 5: upright.transpose(Image.TRANSPOSE),
                  6: upright.transpose(Image.ROTATE_90), 7: upright.transpose(Image.TRANSVERSE),
                  8: upright.transpose(Image.ROTATE_270)}
        paths = {}
        for tag, im in stored.items():
            exif = Image.Exif()
            exif[0x0112] = tag
            path = self.path("turned-%d.%s" % (tag, extension))
            if extension == "jpg":
                im.save(path, exif=exif, quality=95)
            elif extension == "webp":
                im.save(path, exif=exif, lossless=True)
            else:
                im.save(path, exif=exif)
            paths[tag] = path
        upright.save(self.path("upright.png"))
        return paths

    def test_eight_orientations_show_the_picture_upright(self):
        kinds = ["png"] + (["jpg"] if HAVE_JPEG else []) + (["webp"] if HAVE_WEBP else [])
        for kind in kinds:
            for tag, path in self.orientations(kind).items():
                with self.subTest(kind=kind, orientation=tag):
                    for box in [(0, 0, 320, 240, FIT), (7, 9, 60, 40, NONE)]:
                        result, printed, canvas = self.draw(path, *box)
                        self.assertEqual(result, 0)
                        # A lossless picture against the upright picture itself; a JPEG
                        # (whose compression differs with the stored form) against
                        # Pillow's turning of its decoding.
                        lossless = kind != "jpg"
                        reference = self.path("upright.png") if lossless else path
                        self.assertClose(canvas, expected(reference, *box), 0 if lossless else 1,
                                         "%s %d" % (kind, tag))

    def test_alpha_blended_over_the_canvas(self):
        yy, xx = np.mgrid[0:80, 0:120]
        rgba = np.zeros((80, 120, 4), np.uint8)
        rgba[..., 0] = 250
        rgba[..., 1] = xx * 2
        rgba[..., 2] = 40
        rgba[..., 3] = np.where(xx < 10, 0, np.minimum(255, yy * 4))
        Image.fromarray(rgba, "RGBA").save(self.path("alpha.png"))
        Image.fromarray(rgba, "RGBA").convert("LA").save(self.path("grey-alpha.png"))
        Image.fromarray(rgba[..., :3], "RGB").quantize(32).save(self.path("trns.png"), transparency=0)
        for name in ("alpha.png", "grey-alpha.png", "trns.png"):
            for box in [(30, 20, 120, 80, NONE), (0, 0, 320, 240, FIT)]:
                with self.subTest(picture=name, box=box):
                    self.check(self.path(name), 1, *box, what=name)
        # Fully transparent pixels keep the canvas exactly, dithered or not.
        result, printed, canvas = self.draw(self.path("alpha.png"), 30, 20, 120, 80, NONE, dither=True)
        self.assertEqual(result, 0)
        self.assertTrue((canvas[20:100, 30:40] == BACKGROUND).all())

    def test_dithering_keeps_each_block_mean_on_a_gradient(self):
        xx = np.mgrid[0:240, 0:320][1].astype(np.float64)
        yy = np.mgrid[0:240, 0:320][0].astype(np.float64)
        source = np.stack([xx * 255 / 319, 40 + yy * 180 / 239, 200 - xx * 150 / 319], axis=-1)
        source = np.floor(source + 0.5).astype(np.uint8)
        Image.fromarray(source, "RGB").save(self.path("gradient.png"))
        blocks = lambda a: a.reshape(30, 8, 40, 8, 3).mean(axis=(1, 3))
        want = blocks(source.astype(np.float64))
        result, _, dithered = self.draw(self.path("gradient.png"), 0, 0, 320, 240, NONE, dither=True)
        self.assertEqual(result, 0)
        off = np.abs(blocks(widened(dithered).astype(np.float64)) - want)
        self.assertLessEqual(off.max(), 1.0, "dithered block means")
        result, _, truncated = self.draw(self.path("gradient.png"), 0, 0, 320, 240, NONE, dither=False)
        plain = np.abs(blocks(widened(truncated).astype(np.float64)) - want)
        self.assertGreater(plain.max(), 3.0, "plain truncation is visibly off")

    # --- refusals ----------------------------------------------------------------

    def png_chunk(self, kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    def refusals(self):
        p = self.path
        photo(64, 48).save(p("good.png"))
        good = open(p("good.png"), "rb").read()
        cases = {}

        def write(name, data):
            with open(p(name), "wb") as f:
                f.write(data)
            return p(name)

        cases[write("truncated.png", good[:len(good) // 2])] = "truncated"
        idat = good.index(b"IDAT")
        length = struct.unpack(">I", good[idat - 4:idat])[0]
        broken = bytearray(good)
        broken[idat + 4 + length] ^= 0xFF  # the first IDAT's CRC
        cases[write("crc.png", bytes(broken))] = "corrupt (IDAT: CRC error)"
        huge = (b"\x89PNG\r\n\x1a\n" + self.png_chunk(b"IHDR", struct.pack(">IIBBBBB", 10000, 7000, 8, 2, 0, 0, 0)) +
                self.png_chunk(b"IDAT", zlib.compress(b"\0" * 100)) + self.png_chunk(b"IEND", b""))
        cases[write("huge.png", huge)] = "too large: 10000 x 7000 pixels, more than 64 megapixels"
        cases[write("text.txt", b"hello, this is no picture\n")] = "not a picture (PNG, JPEG, BMP or WebP)"
        cases[write("empty.png", b"")] = "not a picture (PNG, JPEG, BMP or WebP)"
        bmp = open(p("good.png"), "rb")
        bmp.close()
        Image.open(p("good.png")).save(p("good.bmp"))
        data = open(p("good.bmp"), "rb").read()
        cases[write("short.bmp", data[:len(data) - 500])] = "truncated"
        if HAVE_JPEG:
            photo(256, 192).save(p("good.jpg"), quality=90)
            jpeg = open(p("good.jpg"), "rb").read()
            cases[write("truncated.jpg", jpeg[:len(jpeg) * 2 // 3])] = "truncated"
            sof = jpeg.index(b"\xff\xc0")
            bad = bytearray(jpeg)
            bad[sof + 5:sof + 9] = b"\x00\x00\x00\x00"  # height and width 0
            cases[write("zero.jpg", bytes(bad))] = "corrupt (Empty JPEG image (DNL not supported))"
        else:
            photo(16, 16).save(p("good.jpg"))
            cases[p("good.jpg")] = "JPEG not supported by this build"
        cases[p("missing.png")] = "cannot be opened (No such file or directory)"
        cases[self.dir] = "not a regular file"
        return cases

    def test_every_refusal_says_why_and_leaves_the_canvas(self):
        background = np.full((CANVAS_H, CANVAS_W), BACKGROUND, np.uint16)
        for path, reason in self.refusals().items():
            for dither in (False, True):
                with self.subTest(path=os.path.basename(path), dither=dither):
                    result, printed, canvas = self.draw(path, 0, 0, 320, 240, FIT, dither=dither)
                    self.assertEqual((result, printed), (-1, ["picture %s: %s\r" % (path, reason)]))
                    self.assertTrue((canvas == background).all())

    def test_limits_and_arguments_refused_before_drawing(self):
        photo(400, 300).save(self.path("limit.png"))
        background = np.full((CANVAS_H, CANVAS_W), BACKGROUND, np.uint16)
        result, printed, canvas = self.draw(self.path("limit.png"), options=["--limit", "200000"])
        self.assertEqual(result, -1)
        self.assertRegex(printed[0], r"^picture .*limit.png: needs \d+ KiB of memory, more than the limit of 195 KiB\r$")
        self.assertTrue((canvas == background).all())
        result, printed, canvas = self.draw(self.path("limit.png"), fit=7)
        self.assertEqual((result, printed), (-1, ["picture %s: fit 7 not known (Picture_fit, Picture_fill or Picture_none)\r"
                                                  % self.path("limit.png")]))
        self.assertTrue((canvas == background).all())
        # A name with control bytes is printed escaped.
        odd = self.path("bad\x1b[2Jname.txt")
        with open(odd, "w") as f:
            f.write("text")
        result, printed, _ = self.draw(odd)
        self.assertEqual(printed, ["picture %s: not a picture (PNG, JPEG, BMP or WebP)\r" %
                                   odd.replace("\x1b", "\\x1B")])
        os.remove(odd)


def write_seeds(folder):
    """Small pictures of the kinds the tests draw, for the fuzz targets."""
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    im = photo(48, 32)
    im.save(p("rgb.png"))
    im.quantize(16).save(p("palette.png"))
    im.quantize(16).save(p("trns.png"), transparency=0)
    im.convert("L").save(p("grey.png"))
    im.convert("LA").save(p("grey-alpha.png"))
    im.convert("RGBA").save(p("rgba.png"))
    subprocess.run(["convert", p("rgb.png"), "-depth", "16", p("rgb16.png")], check=True)
    subprocess.run(["convert", p("rgb.png"), "-interlace", "PNG", p("interlaced.png")], check=True)
    im.save(p("photo.jpg"), quality=80)
    im.save(p("progressive.jpg"), quality=80, progressive=True)
    im.convert("L").save(p("grey.jpg"))
    im.convert("CMYK").save(p("cmyk.jpg"))
    subprocess.run(["convert", p("photo.jpg"), "-colorspace", "CMYK", p("cmyk-magick.jpg")], check=True)
    exif = Image.Exif()
    exif[0x0112] = 6
    im.save(p("turned.jpg"), exif=exif)
    im.save(p("turned.png"), exif=exif)
    im.save(p("rgb24.bmp"))
    im.quantize(16).save(p("palette8.bmp"))
    subprocess.run(["convert", p("palette8.bmp"), "-compress", "RLE", "BMP3:" + p("rle8.bmp")], check=True)
    im.save(p("lossy.webp"))
    im.save(p("lossless.webp"), lossless=True)
    im.convert("RGBA").save(p("alpha.webp"), exif=exif)
    # EXIF blocks alone (TIFF structure), for the EXIF reader: little- and big-endian.
    with open(p("exif-ii.tiff"), "wb") as f:
        f.write(exif.tobytes()[6:])
    with open(p("exif-mm.tiff"), "wb") as f:
        f.write(b"MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0")


if __name__ == "__main__":
    if SEEDS:
        write_seeds(sys.argv[2])
    else:
        unittest.main(verbosity=2)
