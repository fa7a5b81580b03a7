"""kavrendol-mirror on the stand-in. From an X server of its own (Xvfb, started
with -displayfd) with windows of known content: the virtual panel's PNG against
ImageMagick's screenshot of the server scaled by the same rule (a box filter),
for each way of fitting and each rotation; a source alternating two whole
pictures as fast as it can is only ever shown as one of them, and SIGTERM leaves
the last whole one; the server's end ends the mirror with a message. From
framebuffer files of 16 and 32 bits: the picture exactly, a change of the file,
and the backlight off after the idle time and on at the next change. Every
process started has a time bound."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import watch  # noqa: E402

MIRROR = os.path.abspath(sys.argv.pop(1))
HAVE_X = sys.argv.pop(1).upper() in ("ON", "TRUE", "1", "YES")
if len(sys.argv) > 1 and sys.argv[1] in ("host", "emulator") and sys.argv.pop(1) == "emulator":
    watch.skip("cross-built: the mirror's second thread crashes or hangs in qemu-user as any dynamically "
               "linked program's does there")
Image = watch.need_module("PIL.Image", "python3-pil")

# The PNG's turn that shows each rotation's logical view upright.
PNG_TURN = {0: "0", 1: "270", 2: "180", 3: "90"}
BOUND = 60  # seconds: the longest any run may take


def quantised(image):
    """An RGB image as the panel shows it: each channel's top 5, 6, 5 bits,
    widened again by repeating them."""
    def level(bits):
        return [((v >> (8 - bits)) << (8 - bits)) | ((v >> (8 - bits)) >> (2 * bits - 8)) for v in range(256)]
    r, g, b = image.split()
    return Image.merge("RGB", (r.point(level(5)), g.point(level(6)), b.point(level(5))))


def box_taps(source, target):
    """Each output pixel's source pixels and their weights when `source` pixels
    shrink to `target`: the share of the output pixel's area each one covers."""
    taps = []
    for g in range(target):
        start, end = g * source, (g + 1) * source  # in 1/target of a source pixel
        taps.append([(i, (min(end, (i + 1) * target) - max(start, i * target)) / source)
                     for i in range(start // target, (end - 1) // target + 1)])
    return taps


def box_shrink(image, size):
    """`image` shrunk to `size` by averaging each output pixel's whole area."""
    w, h = image.size
    tw, th = size
    across, down = box_taps(w, tw), box_taps(h, th)
    pixels = image.tobytes()
    rows = []
    for y in range(h):
        row = pixels[y * w * 3:(y + 1) * w * 3]
        rows.append([sum(row[i * 3 + c] * weight for i, weight in taps) for taps in across for c in range(3)])
    out = bytearray()
    for taps in down:
        for k in range(tw * 3):
            out.append(min(255, int(sum(rows[i][k] * weight for i, weight in taps) + 0.5)))
    return Image.frombytes("RGB", size, bytes(out))


def expected_view(screen, rotate, scaling, region=None, dithered=False):
    """The logical view the mirror should show of `screen` (a PIL image)."""
    lw, lh = (320, 240) if rotate % 2 else (240, 320)
    if region:
        x, y, w, h = region
        screen = screen.crop((x, y, x + w, y + h))
    vw, vh = screen.size
    if scaling == "unscaled":
        tw, th = vw, vh
    else:
        binds_across = lw * vh <= lh * vw
        if (scaling == "fit") == binds_across:
            tw, th = lw, max(1, (vh * lw + vw // 2) // vw)
        else:
            th, tw = lh, max(1, (vw * lh + vh // 2) // vh)
    scaled = screen if (tw, th) == (vw, vh) else box_shrink(screen, (tw, th))
    view = Image.new("RGB", (lw, lh))
    # Centred; the overflow cut evenly.
    view.paste(scaled, ((lw - tw) // 2 if tw <= lw else -((tw - lw) // 2),
                        (lh - th) // 2 if th <= lh else -((th - lh) // 2)))
    return view if dithered else quantised(view)


def block_means(image, block=8):
    """The mean of each channel over each block x block square: what error
    diffusion keeps."""
    w, h = image.size
    return image.resize((w // block, h // block), Image.BOX)


def difference(a, b):
    """The largest and the mean difference of two RGB images' channels."""
    assert a.size == b.size, (a.size, b.size)
    largest, total = 0, 0
    for pa, pb in zip(a.tobytes(), b.tobytes()):
        d = abs(pa - pb)
        total += d
        largest = max(largest, d)
    return largest, total / (a.size[0] * a.size[1] * 3)


class Run:
    """The mirror started in a folder of its own; its PNG frames there."""

    def __init__(self, folder, arguments, environment=None, name="run"):
        self.folder = os.path.join(folder, name)
        os.mkdir(self.folder)
        rotate = 3
        if "--rotate" in arguments:
            rotate = int(arguments[arguments.index("--rotate") + 1])
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVSIM_")}
        env.update({"KVSIM_PNG": self.path("frame-{frame}.png"), "KVSIM_PNG_ROTATE": PNG_TURN[rotate],
                    "KVSIM_VIRTUAL_TIME": "1", "KVSIM_WINDOW": "0",
                    "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0"
                                    % os.path.join(watch.SOURCE_DIR, "tests", "lsan.supp")})
        env.update(environment or {})
        self.out = open(self.path("stdout.txt"), "wb")
        self.err = open(self.path("stderr.txt"), "wb")
        self.process = subprocess.Popen([MIRROR] + arguments, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)

    def path(self, name):
        return os.path.join(self.folder, name)

    def frame(self, n):
        return self.path("frame-%d.png" % n)

    def frames(self):
        n = 0
        while os.path.exists(self.frame(n + 1)):
            n += 1
        return n

    def picture(self, n):
        with Image.open(self.frame(n)) as im:
            return im.convert("RGB")

    def wait(self, timeout=BOUND):
        try:
            return self.process.wait(timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.out.close()
            self.err.close()

    def stderr(self):
        with open(self.path("stderr.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def trace(self):
        try:
            with open(self.path("trace.txt")) as f:
                return f.read()
        except FileNotFoundError:  # before the first library call
            return ""


def wait_for(condition, what, seconds=BOUND):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvmirror-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Options(Folder):
    def test_mistakes_are_named_in_one_line_and_end_with_status_2(self):
        cases = [
            (["--rotate", "4"], "--rotate 4"),
            (["--speed", "fast"], "--speed fast"),
            (["--fps", "0"], "--fps 0"),
            (["--region", "1,2,3"], "--region 1,2,3"),
            (["--fb-geometry", "320x240x16"], "goes with --fb"),
            (["--fb", "x", "--fb-geometry", "320x240x15"], "--fb-geometry 320x240x15"),
            (["--crop", "--fit"], "one of --fit, --crop"),
            (["--frobnicate"], "--frobnicate: not an option"),
            (["--display"], "--display (missing)"),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([MIRROR] + arguments, capture_output=True, timeout=BOUND)
                self.assertEqual(result.returncode, 2)
                err = result.stderr.decode()
                self.assertIn(said, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertEqual(result.stdout, b"")

    def test_a_source_that_cannot_be_opened_leaves_the_panel_alone(self):
        missing = os.path.join(self.folder, "missing")
        short = os.path.join(self.folder, "short")
        with open(short, "wb") as f:
            f.write(b"\0" * 100)
        cases = [
            (["--fb", missing, "--fb-geometry", "320x240x16"], "cannot open the framebuffer"),
            (["--fb", short, "--fb-geometry", "320x240x16"], "holds 100 bytes, less than 320 x 240"),
            (["--fb", short], "give its geometry with --fb-geometry"),
            (["--fb", self.folder], "neither a framebuffer device nor a plain file"),
            (["--fb", short, "--fb-geometry", "10x10x8", "--region", "50,50,10,10"], "--fb-geometry 10x10x8"),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([MIRROR] + arguments, capture_output=True, timeout=BOUND,
                                        env=dict(os.environ, KVSIM_TRACE="-"))
                self.assertIn(result.returncode, (1, 2))
                self.assertIn(said, result.stderr.decode())
                self.assertNotIn("lgGpiochipOpen", result.stderr.decode())


def write_frame(path, pixels, width, bits):
    """`pixels` (a list of (r, g, b) rows) as a framebuffer file of 16, 24 or 32 bits."""
    out = bytearray()
    for row in pixels:
        for r, g, b in row:
            if bits == 16:
                out += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
            elif bits == 24:
                out += bytes((b, g, r))
            else:
                out += bytes((b, g, r, 0))
    tmp = path + ".new"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


def pattern(width, height, shift):
    return [[((x * 255 // (width - 1) + shift) % 256, y * 255 // (height - 1), (x * y + shift) % 256)
             for x in range(width)] for y in range(height)]


class Framebuffer(Folder):
    def test_files_of_16_24_and_32_bits_are_shown_exactly_and_their_changes(self):
        for bits in (16, 24, 32):
            with self.subTest(bits=bits):
                fb = os.path.join(self.folder, "fb%d" % bits)
                first = pattern(320, 240, 0)
                write_frame(fb, first, 320, bits)
                run = Run(self.folder, ["--fb", fb, "--fb-geometry", "320x240x%d" % bits, "--fps", "50"],
                          name="run%d" % bits)
                try:
                    wait_for(lambda: run.frames() >= 1, "the first frame")
                    image = Image.new("RGB", (320, 240))
                    image.putdata([p for row in first for p in row])
                    self.assertEqual(difference(run.picture(1), quantised(image))[0], 0)
                    second = [row[:] for row in first]
                    for y in range(100, 140):
                        for x in range(50, 90):
                            second[y][x] = (255, 255, 255)
                    write_frame(fb, second, 320, bits)
                    wait_for(lambda: run.frames() >= 2, "the changed frame")
                    image.putdata([p for row in second for p in row])
                    wait_for(lambda: difference(run.picture(run.frames()), quantised(image))[0] == 0,
                             "the change on the panel")
                finally:
                    run.process.send_signal(signal.SIGTERM)
                    self.assertEqual(run.wait(), 0)

    def test_a_larger_file_is_shrunk_by_the_box_filter_and_rotated(self):
        fb = os.path.join(self.folder, "fb")
        source = pattern(500, 300, 7)
        write_frame(fb, source, 500, 32)
        image = Image.new("RGB", (500, 300))
        image.putdata([p for row in source for p in row])
        for rotate, scaling in ((0, "fit"), (1, "crop"), (2, "fit")):
            with self.subTest(rotate=rotate, scaling=scaling):
                run = Run(self.folder, ["--fb", fb, "--fb-geometry", "500x300x32", "--rotate", str(rotate),
                                        "--" + scaling], {"KVSIM_FRAMES": "1"}, name="r%d%s" % (rotate, scaling))
                self.assertEqual(run.wait(), 0, run.stderr())
                largest, mean = difference(run.picture(1), expected_view(image, rotate, scaling))
                self.assertLessEqual(largest, 9)
                self.assertLess(mean, 0.5)

    def test_the_backlight_goes_off_when_idle_and_on_at_the_next_change(self):
        fb = os.path.join(self.folder, "fb")
        write_frame(fb, pattern(64, 48, 0), 64, 16)
        run = Run(self.folder, ["--fb", fb, "--fb-geometry", "64x48x16", "--idle-off", "0.5"],
                  {"KVSIM_TRACE": os.path.join(self.folder, "run", "trace.txt")})
        try:
            off = "lgTxPwm(0, 24, 1000, 0, 0, 0)"
            wait_for(lambda: off in run.trace(), "the backlight off")
            lit_again = run.trace().count("lgTxPwm(0, 24, 1000, 90, 0, 0)")
            write_frame(fb, pattern(64, 48, 99), 64, 16)
            wait_for(lambda: run.trace().count("lgTxPwm(0, 24, 1000, 90, 0, 0)") > lit_again, "the backlight on")
            wait_for(lambda: run.trace().count(off) >= 2, "the backlight off again")
        finally:
            run.process.send_signal(signal.SIGINT)
            self.assertEqual(run.wait(), 0)


class Xvfb:
    """An X server of its own on a free display number."""

    def __init__(self, size="640x480"):
        self.process, self.name = watch.start_xvfb(watch.need_program("Xvfb", "xvfb"), size + "x24")
        from Xlib import display
        self.x = display.Display(self.name)
        self.screen = self.x.screen()

    def window(self, x, y, w, h, colour):
        from Xlib import X
        win = self.screen.root.create_window(x, y, w, h, 0, self.screen.root_depth, X.InputOutput,
                                             X.CopyFromParent, background_pixel=colour, override_redirect=True)
        win.map()
        return win

    def stripes(self, win, w, h, colour):
        """Fine vertical stripes, one pixel wide: what a box filter must average."""
        gc = win.create_gc(foreground=colour)
        for x in range(0, w, 2):
            win.fill_rectangle(gc, x, 0, 1, h)

    def screenshot(self, path):
        self.x.sync()
        subprocess.run([watch.need_program("import", "imagemagick"), "-display", self.name, "-window", "root", path],
                       check=True, timeout=BOUND)
        with Image.open(path) as im:
            return im.convert("RGB")

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(BOUND)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@unittest.skipUnless(HAVE_X, "this build has no X source")
class X_display(Folder):
    def setUp(self):
        super().setUp()
        watch.need_module("Xlib.display", "python3-xlib")

    def desktop(self, server):
        server.screen.root.change_attributes(background_pixel=0x3060A0)
        server.screen.root.clear_area(0, 0, 0, 0)
        server.window(40, 30, 200, 150, 0xF0C020)
        stripes = server.window(300, 60, 240, 200, 0xFFFFFF)
        server.stripes(stripes, 240, 200, 0x000000)
        server.window(100, 300, 400, 120, 0x20A040)
        server.x.sync()

    def test_the_panel_shows_the_screenshot_scaled_by_the_same_rule(self):
        for size, arguments, rotate, scaling, region in (
            ("640x480", [], 3, "fit", None),
            ("800x480", ["--rotate", "0"], 0, "fit", None),
            ("800x480", ["--rotate", "1", "--crop"], 1, "crop", None),
            ("640x480", ["--rotate", "2", "--region", "280,40,200,260"], 2, "unscaled", (280, 40, 200, 260)),
            ("640x480", ["--region", "20,20,400,300", "--fit", "--dither"], 3, "fit", (20, 20, 400, 300)),
        ):
            with self.subTest(size=size, arguments=arguments):
                server = Xvfb(size)
                try:
                    self.desktop(server)
                    screen = server.screenshot(os.path.join(self.folder, "shot.png"))
                    run = Run(self.folder, ["--display", server.name] + arguments, {"KVSIM_FRAMES": "1"},
                              name="run-%d-%s" % (rotate, scaling) + ("-dither" if "--dither" in arguments else ""))
                    self.assertEqual(run.wait(), 0, run.stderr())
                    largest, mean = difference(run.picture(1), expected_view(screen, rotate, scaling, region))
                    if "--dither" in arguments:
                        # Error diffusion keeps each area's colour, not each pixel's.
                        expected = expected_view(screen, rotate, scaling, region, dithered=True)
                        largest, mean = difference(block_means(run.picture(1)), block_means(expected))
                        self.assertLessEqual(largest, 6)
                    else:
                        self.assertLessEqual(largest, 9)
                        self.assertLess(mean, 0.5)
                finally:
                    server.close()

    def test_a_fast_source_is_shown_in_whole_pictures_or_interlaced_and_sigterm_keeps_the_last_whole(self):
        server = Xvfb("640x480")
        writer = None
        try:
            # Two whole pictures, each put on the screen by one request.
            writer_code = r"""
import sys, time
from Xlib import X, display
x = display.Display(sys.argv[1]); s = x.screen(); root = s.root
w = root.create_window(0, 0, 640, 480, 0, s.root_depth, X.InputOutput, X.CopyFromParent,
                       background_pixel=0, override_redirect=True)
w.map()
pictures = []
for left, right in ((0xFF0000, 0x0000FF), (0x00FF00, 0xFFFF00)):
    p = w.create_pixmap(640, 480, s.root_depth)
    for colour, x0, y0 in ((left, 0, 0), (right, 320, 0)):
        p.fill_rectangle(p.create_gc(foreground=colour), x0, y0, 320, 480)
    p.fill_rectangle(p.create_gc(foreground=left ^ right), 100, 100 + 200 * len(pictures), 440, 80)
    pictures.append(p)
gc = w.create_gc()
x.sync()
n = 0
while True:  # until the test ends it
    w.copy_area(gc, pictures[n % 2], 0, 0, 640, 480, 0, 0)
    n += 1
    x.sync()
"""
            writer = subprocess.Popen([sys.executable, "-c", writer_code, server.name])
            time.sleep(0.5)
            # Each picture's view: red | blue with a band, or green | yellow with another.
            references = []
            for index, (left, right) in enumerate(((0xFF0000, 0x0000FF), (0x00FF00, 0xFFFF00))):
                im = Image.new("RGB", (640, 480))
                for box, colour in (((0, 0, 320, 480), left), ((320, 0, 640, 480), right),
                                    ((100, 100 + 200 * index, 540, 180 + 200 * index), left ^ right)):
                    im.paste(((colour >> 16) & 255, (colour >> 8) & 255, colour & 255), box)
                references.append(expected_view(im, 3, "fit").tobytes())
            for interlace in (False, True):
                with self.subTest(interlace=interlace):
                    # Interlaced on a slow wire (0.3 s a whole frame), which the
                    # source outruns whatever the machine's load.
                    run = Run(self.folder, ["--display", server.name] +
                              (["--interlace", "--speed", "4000000"] if interlace else []),
                              name="interlaced" if interlace else "whole")
                    wait_for(lambda: run.frames() >= 12, "twelve frames")
                    run.process.send_signal(signal.SIGTERM)
                    self.assertEqual(run.wait(), 0, run.stderr())
                    frames = run.frames()
                    shown = [run.picture(n).tobytes() for n in range(1, frames + 1)]
                    # SIGTERM leaves the last whole frame.
                    self.assertIn(shown[-1], references)
                    if interlace:
                        # Alternate rows of the two pictures while the source outruns the wire.
                        self.assertTrue(any(p not in references for p in shown[1:]))
                        continue
                    seen = set()
                    for n, picture in enumerate(shown, 1):
                        # The first frame may show the desktop before the writer's window.
                        if n == 1 and picture not in references:
                            continue
                        self.assertIn(picture, references, "frame %d is a mix of the two pictures" % n)
                        seen.add(references.index(picture))
                    self.assertEqual(seen, {0, 1})
        finally:
            if writer is not None:
                writer.kill()
                writer.wait()
            server.close()

    def test_the_servers_end_ends_the_mirror_with_a_message(self):
        server = Xvfb("320x240")
        try:
            self.desktop(server)
            run = Run(self.folder, ["--display", server.name])
            wait_for(lambda: run.frames() >= 1, "the first frame")
            server.close()
            self.assertEqual(run.wait(), 1)
            self.assertIn("kavrendol-mirror: the X display %s went away" % server.name, run.stderr())
            self.assertEqual(run.stderr().count("\n"), 1, run.stderr())
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
