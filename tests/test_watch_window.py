"""The live window (KVSIM_WINDOW) under Xvfb: a screenshot taken by ImageMagick's
`import` holds the panel's PNG exactly, zoomed, for the scene and the picture; a
close request (WM_DELETE_WINDOW, as a window manager sends it), Esc or q during a
pause ends the process with status 0 at once, and the program printed what it
prints without the window; a screenshot says which frames it holds; the title
names the program and the zoom stops at the screen's size; with no display to
reach, one line says so; the X server ending mid-run ends the run with one line
and the GIF written."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
import watch  # noqa: E402

DEMO = os.path.abspath(sys.argv.pop(1))
XVFB = watch.need_program("Xvfb", "xvfb")
IMPORT = watch.need_program("import", "imagemagick")
Image = watch.need_module("PIL.Image", "python3-pil")
display_module = watch.need_module("Xlib.display", "python3-xlib")
from Xlib import X, XK, protocol  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

watch.skip_unless_built_with(DEMO, "KVSIM_WINDOW", ["no SDL2", "cannot load"])

PAUSE = 3.0


class Xvfb:
    """An X server of its own on a free display number."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen([XVFB, "-displayfd", str(write), "-screen", "0", "1600x1200x24",
                                         "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            watch.skip("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def find_window(x, name_part):
    root = x.screen().root
    for w in root.query_tree().children:
        name = w.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode("utf-8", "replace")
        if name and name_part in name:
            return w
    return None


def window_exists(x, window):
    return any(w.id == window.id for w in x.screen().root.query_tree().children)


class Live_window(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Xvfb()
        cls.x = display_module.Display(cls.server.display)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.server.close()

    def start(self, zoom, rotate):
        run = watch.Run(DEMO, {"DISPLAY": self.server.display, "KVSIM_WINDOW": "1", "KVSIM_ZOOM": str(zoom),
                               "KVSIM_PNG_ROTATE": rotate})
        self.addCleanup(run.clean)
        return run

    def screenshot(self, run, frame):
        """The window's pixels once `frame` is on it, as (title, RGB bytes)."""
        wait_for(lambda: os.path.exists(run.frame(frame)), 20, "frame %d" % frame)
        time.sleep(0.3)
        window = find_window(self.x, "frame %d" % frame)
        self.assertIsNotNone(window, "no window titled with frame %d" % frame)
        geometry = window.get_geometry()
        at = window.translate_coords(self.x.screen().root, 0, 0)
        shot = run.path("shot-%d.png" % frame)
        subprocess.run([IMPORT, "-display", self.server.display, "-window", "root", shot], check=True, timeout=60)
        with Image.open(shot) as im:
            screen = im.convert("RGB")
            box = (-at.x, -at.y, -at.x + geometry.width, -at.y + geometry.height)
            return window, geometry, screen.crop(box).tobytes()

    def expected(self, run, frame, zoom):
        w, h, rgb = watch.png_rgb(run.frame(frame))
        with Image.frombytes("RGB", (w, h), rgb) as im:
            return (w * zoom, h * zoom), im.resize((w * zoom, h * zoom), Image.NEAREST).tobytes()

    def stop_and_check(self, run, window, how):
        """Asks the window to end during the pause after the picture: status 0,
        before the pause is over, and what the program printed is what it prints
        without the window. (A loaded machine may have let the pause end before the
        request: the run then ends within the next frame, its messages so far
        those of a run without the window.)"""
        frames = sum(1 for n in range(1, 10) if os.path.exists(run.frame(n)))
        asked = time.monotonic()
        if how == "close":
            protocols = self.x.intern_atom("WM_PROTOCOLS")
            delete = self.x.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event)
        else:
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            code = self.x.keysym_to_keycode(XK.string_to_keysym(how))
            xtest.fake_input(self.x, X.KeyPress, code)
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()
        # Timed to the window's end, which the run's end starts with: the exit that
        # follows (the sanitizers' leak check) takes its own time on a loaded machine.
        wait_for(lambda: not window_exists(self.x, window) or run.process.poll() is not None, 20,
                 "the window to close")
        took = time.monotonic() - asked
        status = run.wait(timeout=20)
        self.assertEqual(status, 0, run.stderr())
        self.assertLess(took, PAUSE, "the stop waited for the pause to end")
        self.assertFalse(os.path.exists(run.frame(frames + 2)), "the run went on after the request")
        plain, _ = watch.run_to_end(DEMO, {"KVSIM_FRAMES": str(frames + 2)})
        self.addCleanup(plain.clean)
        short, _ = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "2"})
        self.addCleanup(short.clean)
        self.assertTrue(plain.stdout().startswith(run.stdout()), run.stdout())
        self.assertTrue(run.stdout().startswith(short.stdout()), run.stdout())
        self.assertEqual(run.stderr(), "")

    def test_the_window_shows_the_png_exactly_and_ends_on_request(self):
        # (zoom, turn, how the window is asked to end)
        cases = [(1, "90", "close"), (2, "90", "Escape"), (2, "0", "q")]
        for zoom, rotate, how in cases:
            with self.subTest(zoom=zoom, rotate=rotate, stop=how):
                run = self.start(zoom, rotate)
                for frame in (1, 2):
                    window, geometry, got = self.screenshot(run, frame)
                    size, want = self.expected(run, frame, zoom)
                    self.assertEqual((geometry.width, geometry.height), size)
                    self.assertTrue(got == want, "frame %d on the screen differs from its PNG" % frame)
                self.stop_and_check(run, window, how)


    def title_and_picture(self, run, window):
        """The window's title and its pixels, as (title, (width, height), RGB bytes)."""
        self.x.sync()
        geometry = window.get_geometry()
        at = window.translate_coords(self.x.screen().root, 0, 0)
        shot = run.path("shot.png")
        subprocess.run([IMPORT, "-display", self.server.display, "-window", "root", shot], check=True, timeout=60)
        with Image.open(shot) as im:
            box = (-at.x, -at.y, -at.x + geometry.width, -at.y + geometry.height)
            picture = im.convert("RGB").crop(box).tobytes()
        title = window.get_wm_name()
        return title.decode() if isinstance(title, bytes) else title, (geometry.width, geometry.height), picture

    def window_at_frame_1(self, run):
        """The run's window once its first frame is on it (in the pause after it)."""
        wait_for(lambda: os.path.exists(run.frame(1)), 20, "frame 1")
        time.sleep(0.3)
        window = find_window(self.x, "frame 1")
        self.assertIsNotNone(window, "no window titled with frame 1")
        return window

    def key(self, window, name):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        code = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()

    def wheel(self, window, button):
        window.warp_pointer(10, 10)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()

    def resize(self, window, width, height):
        window.configure(width=width, height=height)
        self.x.sync()

    def test_zoom_resize_screenshot_and_title_while_running(self):
        # In wall time, during the pause after the first frame: each step, then the
        # window's size and the zoom of the picture drawn centred in it.
        run = self.start(2, "90")
        window = self.window_at_frame_1(run)
        title, _, _ = self.title_and_picture(run, window)
        self.assertEqual(title, "kavrendol: virtual panel, frame 1, clock 0.454 s")
        steps = [("+", lambda: self.key(window, "plus"), (960, 720), 3),
                 ("-", lambda: self.key(window, "minus"), (640, 480), 2),
                 ("- to 1", lambda: self.key(window, "minus"), (320, 240), 1),
                 ("- stays at 1", lambda: self.key(window, "minus"), (320, 240), 1),
                 ("wheel up", lambda: self.wheel(window, 4), (640, 480), 2),
                 ("wheel down", lambda: self.wheel(window, 5), (320, 240), 1),
                 ("resized", lambda: self.resize(window, 1000, 800), (1000, 800), 3)]
        for what, step, size, zoom in steps:
            with self.subTest(step=what):
                step()
                wait_for(lambda: window.get_geometry().width == size[0] and window.get_geometry().height == size[1],
                         20, "the window at %d x %d" % size)
                # The next frame may be on its way to the window at the wire's pace
                # (on a loaded machine the steps reach into it, and the redraw at the
                # new zoom waits for a processor): looked at again until the picture
                # is a whole frame, for 20 s at most.
                deadline = time.monotonic() + 20
                while True:
                    time.sleep(0.3)
                    title, got_size, got = self.title_and_picture(run, window)
                    frame = int(title.split("frame ")[1].split(",")[0])
                    (w, h), want = self.expected(run, frame, zoom)
                    left, top = (size[0] - w) // 2, (size[1] - h) // 2
                    with Image.frombytes("RGB", got_size, got) as im:
                        centre = im.crop((left, top, left + w, top + h)).tobytes()
                        corner = im.getpixel((0, 0)) if (left, top) != (0, 0) else (0, 0, 0)
                    if centre == want or time.monotonic() > deadline:
                        break
                self.assertTrue(centre == want, "the picture at zoom %d differs from frame %d's PNG" % (zoom, frame))
                self.assertEqual(corner, (0, 0, 0))
        self.key(window, "s")
        wait_for(lambda: any(f.startswith("screenshot-") for f in os.listdir(run.directory)), 5, "the screenshot")
        time.sleep(0.2)
        shots = [f for f in os.listdir(run.directory) if f.startswith("screenshot-")]
        # Named after the frame it holds, or "N+M" when frame M was being drawn
        # over frame N (a loaded machine may take the shot while it fills).
        named = re.fullmatch(r"screenshot-(\d+)(?:\+(\d+))?\.png", shots[0])
        self.assertIsNotNone(named, shots)
        frame = int(named.group(1))
        shot = watch.png_rgb(run.path(shots[0]))
        if named.group(2) is None:
            self.assertEqual(shot, watch.png_rgb(run.frame(frame)))
            said = "screenshot of frame %d written to %s\n" % (frame, run.path(shots[0]))
        else:
            self.assertEqual(int(named.group(2)), frame + 1)
            wait_for(lambda: os.path.exists(run.frame(frame + 1)), 20, "frame %d" % (frame + 1))
            time.sleep(0.3)
            before, after = watch.png_rgb(run.frame(frame)), watch.png_rgb(run.frame(frame + 1))
            self.assertEqual(shot[:2], before[:2])
            pixels = zip(*(memoryview(p[2]).cast("B") for p in (shot, before, after)))
            self.assertTrue(all(s == b or s == a for s, b, a in pixels),
                            "the screenshot holds pixels of neither frame %d nor frame %d" % (frame, frame + 1))
            said = "screenshot of frame %d, frame %d part drawn over it, written to %s\n" % (
                frame, frame + 1, run.path(shots[0]))
        wait_for(lambda: os.path.exists(run.frame(2)), 20, "frame 2")
        time.sleep(0.3)
        title, _, _ = self.title_and_picture(run, window)
        # Frame 2's title; a loaded machine may have let the run reach a later frame
        # by now, whose title then has the same form.
        shown = re.fullmatch(r"kavrendol: virtual panel, frame (\d+), clock \d+\.\d{3} s, \d+\.\d frames/s", title)
        self.assertIsNotNone(shown, title)
        if int(shown.group(1)) == 2:
            self.assertEqual(title, "kavrendol: virtual panel, frame 2, clock 3.607 s, 0.3 frames/s")
        self.key(window, "q")
        self.assertEqual(run.wait(timeout=20), 0, run.stderr())
        self.assertEqual(run.stderr(), "kvsim: KVSIM_WINDOW: " + said)

    def test_the_title_names_the_program_and_the_zoom_stops_at_the_screen(self):
        # A program of one's own named "clock" (the demo under that name), asking
        # for zoom 16 on a screen of 1600 x 1200: zoom 5, and + keeps it there.
        folder = tempfile.mkdtemp(prefix="kvwatch-")
        self.addCleanup(shutil.rmtree, folder, True)
        clock = os.path.join(folder, "clock")
        os.symlink(DEMO, clock)
        run = watch.Run(clock, {"DISPLAY": self.server.display, "KVSIM_WINDOW": "1", "KVSIM_ZOOM": "16",
                                "KVSIM_PNG_ROTATE": "90"})
        self.addCleanup(run.clean)
        window = self.window_at_frame_1(run)
        title, size, _ = self.title_and_picture(run, window)
        self.assertEqual(title, "clock - kavrendol: virtual panel, frame 1, clock 0.454 s")
        self.assertEqual(size, (1600, 1200))
        self.key(window, "plus")
        time.sleep(0.5)
        self.assertEqual((window.get_geometry().width, window.get_geometry().height), (1600, 1200))
        self.key(window, "q")
        self.assertEqual(run.wait(timeout=20), 0, run.stderr())
        self.assertEqual(run.stderr(), "kvsim: KVSIM_ZOOM: a window at zoom 16 (5120 x 3840) would not fit the "
                         "screen; it opens at zoom 5, the largest that fits\n")

    def test_a_program_started_with_no_setting_is_told_where_to_watch(self):
        # (standard output and error a terminal, display, the setting given): whether
        # the window opens by itself, and the one line on standard error.
        shown = "kvsim: no KVSIM_ setting given: the panel is shown in a window"
        not_shown = "kvsim: no KVSIM_ setting given, so the panel is not shown. To watch it: KVSIM_WINDOW=1"
        opened = "kvsim: KVSIM_WINDOW: the panel is shown in a window: + and - (or the wheel) zoom"
        none = {"KVSIM_PNG": "", "KVSIM_TRACE": "", "KVSIM_WINDOW": ""}
        cases = [("stdout", True, none, True, shown),
                 ("stdout", True, dict(none, KVSIM_WINDOW="0"), False, None),
                 ((), True, none, False, not_shown),
                 ("stdout", False, none, False, not_shown),
                 (("stdout", "stderr"), True, dict(none, KVSIM_WINDOW="1"), True, opened),
                 ((), True, dict(none, KVSIM_WINDOW="1"), True, None)]
        for terminal, display, settings, window_opens, line in cases:
            with self.subTest(terminal=terminal, display=display, settings=settings):
                run = watch.Run(DEMO, dict(settings, DISPLAY=self.server.display if display else ""),
                                terminal=(terminal,) if isinstance(terminal, str) else terminal)
                self.addCleanup(run.clean)
                if window_opens:  # as soon as it is there, on a loaded machine too
                    wait_for(lambda: find_window(self.x, "kavrendol") is not None, 20, "the window")
                else:
                    time.sleep(1.5)
                window = find_window(self.x, "kavrendol")
                self.assertEqual(window is not None, window_opens)
                if window is not None:
                    self.key(window, "q")
                    self.assertEqual(run.wait(timeout=20), 0, run.stderr())
                else:
                    run.process.terminate()
                    run.wait(timeout=20)
                said = run.terminal_text() if "stderr" in terminal else run.stderr()
                lines = [l for l in said.splitlines() if l.startswith("kvsim:")]
                self.assertEqual(lines, [] if line is None else lines[:1])
                if line is not None:
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(line), lines)


def gif_frames(path):
    """The frames of a GIF as (width, height, RGB bytes)."""
    out = []
    with Image.open(path) as gif:
        for i in range(gif.n_frames):
            gif.seek(i)
            rgb = gif.convert("RGB")
            out.append((rgb.size[0], rgb.size[1], rgb.tobytes()))
    return out


class No_window(unittest.TestCase):
    NO_DISPLAY = "kvsim: KVSIM_WINDOW: no display can be reached ("

    def test_no_display_is_one_line_naming_the_other_ways_to_watch(self):
        # (environment, the reason in the line): no display named, one nobody
        # serves, and SDL's off-screen driver, which opens a window nobody sees.
        cases = [({"DISPLAY": "", "WAYLAND_DISPLAY": ""}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
                 ({"DISPLAY": ":9876", "WAYLAND_DISPLAY": ""}, 'cannot connect to DISPLAY=":9876"'),
                 ({"DISPLAY": "", "WAYLAND_DISPLAY": "kvsim-none", "XDG_RUNTIME_DIR": ""},
                  'cannot connect to WAYLAND_DISPLAY="kvsim-none"'),
                 ({"SDL_VIDEODRIVER": "offscreen"}, "offscreen"), ({"SDL_VIDEODRIVER": "dummy"}, "dummy")]
        plain, _ = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "1"})
        for environment, reason in cases:
            with self.subTest(environment=environment):
                run, status = watch.run_to_end(DEMO, dict(environment, KVSIM_FRAMES="1", KVSIM_WINDOW="1"))
                self.assertEqual(status, 0, run.stderr())
                self.assertEqual(run.stdout(), plain.stdout())
                lines = run.stderr().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(self.NO_DISPLAY), lines)
                self.assertIn(reason, lines[0])
                self.assertIn("KVSIM_TERM", lines[0])
                run.clean()
        plain.clean()

    def test_the_display_server_ending_ends_the_run_with_the_gif_written(self):
        # In wall time: the X server killed in the pause after the first frame.
        server = Xvfb()
        try:
            run = watch.Run(DEMO, {"DISPLAY": server.display, "KVSIM_WINDOW": "1", "KVSIM_GIF": "run.gif"})
            self.addCleanup(run.clean)
            wait_for(lambda: os.path.exists(run.frame(1)) or run.process.poll() is not None, 30, "frame 1")
            time.sleep(0.5)
        finally:
            server.process.kill()
            server.process.wait()
        status = run.wait(timeout=20)
        self.assertEqual(status, 1, run.stderr())
        self.assertEqual(run.stderr(), "kvsim: KVSIM_WINDOW: the connection to the display was lost; the run ends\n")
        self.assertEqual(gif_frames(run.path("run.gif")), [watch.png_rgb(run.frame(1))])
        with open(run.path("trace.txt")) as f:
            self.assertTrue(f.read().endswith("\nframe 1\nlguSleep(3)\n"))


if __name__ == "__main__":
    unittest.main()
