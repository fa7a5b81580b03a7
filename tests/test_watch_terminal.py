"""The terminal drawing (KVSIM_TERM) in a tmux pane: `capture-pane -e` decoded back
to colours equals the panel's PNG at the scale that fits the pane (each cell two
pixel rows, the upper one the glyph's colour, the lower one the background, each
drawn pixel the mean of a factor x factor block); the picture is redrawn in place,
and what the program prints is the same as without it."""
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
TMUX = watch.need_program("tmux", "tmux")
UPPER_HALF = "\u2580"
SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Pane:
    """A detached tmux session of its own, `columns` x `lines`, whose server socket
    lies in a temporary folder of its own (tmux's default folder, /tmp/tmux-UID,
    would outlive the test)."""

    def __init__(self, columns, lines):
        self.directory = tempfile.mkdtemp(prefix="kvtmux-")
        self.socket = os.path.join(self.directory, "socket")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y", str(lines), "sleep 600")
        self.tty = self.tmux("display-message", "-p", "#{pane_tty}").strip()

    def tmux(self, *args):
        return subprocess.run([TMUX, "-u", "-S", self.socket] + list(args), check=True, stdout=subprocess.PIPE,
                              env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60).stdout.decode("utf-8")

    def capture(self):
        return self.tmux("capture-pane", "-e", "-p")

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.directory, ignore_errors=True)


def cells(capture):
    """Each line of the capture as a list of (glyph, foreground, background) with
    colours as (r, g, b), or None where the default colour is in force. tmux writes
    a colour only where it changes, lines included."""
    out = []
    fg = bg = None
    for line in capture.split("\n"):
        row, at = [], 0
        for m in SGR.finditer(line):
            row += [(ch, fg, bg) for ch in line[at:m.start()]]
            at = m.end()
            codes = [int(c) if c else 0 for c in m.group(1).split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c in (38, 48) and codes[i + 1] == 2:
                    colour = tuple(codes[i + 2:i + 5])
                    fg, bg = (colour, bg) if c == 38 else (fg, colour)
                    i += 5
                    continue
                if c == 0:
                    fg = bg = None
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
                i += 1
        row += [(ch, fg, bg) for ch in line[at:]]
        out.append(row)
    return out


def shrink_factor(width, height, columns, lines):
    """The smallest whole factor that fits the picture in the pane, a line kept free."""
    factor = 1
    while width // factor > columns or height // factor > 2 * (lines - 1):
        factor += 1
    return factor


def expected_cells(png, columns, lines):
    width, height, rgb = watch.png_rgb(png)
    f = shrink_factor(width, height, columns, lines)
    w, h = width // f, height // f

    def mean(bx, by):
        n = f * f
        sums = [0, 0, 0]
        for y in range(by * f, by * f + f):
            for x in range(bx * f, bx * f + f):
                i = (y * width + x) * 3
                for k in range(3):
                    sums[k] += rgb[i + k]
        return tuple((s + n // 2) // n for s in sums)

    rows = []
    for cy in range((h + 1) // 2):
        rows.append([(UPPER_HALF, mean(cx, 2 * cy), mean(cx, 2 * cy + 1) if 2 * cy + 1 < h else (0, 0, 0))
                     for cx in range(w)])
    return rows, f


class Terminal_drawing(unittest.TestCase):
    def test_the_capture_is_the_panel_at_that_scale(self):
        # (pane columns, lines, turn, frames): shrunk by 4 and by 5 landscape, by 2
        # portrait, and 1:1 in a wide pane; after two frames the second one is
        # drawn in the same place.
        cases = [(100, 40, "90", 1), (80, 24, "90", 2), (150, 90, "0", 1), (330, 125, "90", 2)]
        for columns, lines, rotate, frames in cases:
            with self.subTest(columns=columns, lines=lines, rotate=rotate, frames=frames):
                pane = Pane(columns, lines)
                try:
                    settings = {"KVSIM_FRAMES": str(frames), "KVSIM_PNG_ROTATE": rotate}
                    plain, _ = watch.run_to_end(DEMO, settings)
                    run, status = watch.run_to_end(DEMO, dict(settings, KVSIM_TERM=pane.tty))
                    self.assertEqual(status, 0, run.stderr())
                    self.assertEqual(run.stdout(), plain.stdout())
                    self.assertEqual(run.stderr(), "")
                    want, factor = expected_cells(run.frame(frames), columns, lines)
                    got = []
                    for _ in range(50):  # tmux takes the pane's output in its own time
                        got = cells(pane.capture())[:len(want)]
                        if got == want:
                            break
                        time.sleep(0.1)
                    self.assertEqual(len(got), len(want))
                    for y, (g, w) in enumerate(zip(got, want)):
                        self.assertEqual(g, w, "line %d at factor %d" % (y + 1, factor))
                    # Nothing but the picture: every line below it is empty.
                    self.assertFalse(any(r for r in cells(pane.capture())[len(want):]))
                    plain.clean()
                    run.clean()
                finally:
                    pane.close()

    def test_a_resized_terminal_is_redrawn_at_once(self):
        # (pane before, after): in wall time, resized during the pause after the
        # first frame, the pane shows that frame at the new size before the pause ends.
        cases = [((80, 24), (150, 60)), ((150, 60), (80, 24))]
        for before, after in cases:
            with self.subTest(before=before, after=after):
                pane = Pane(*before)
                try:
                    run = watch.Run(DEMO, {"KVSIM_PNG_ROTATE": "90", "KVSIM_TERM": pane.tty})
                    deadline = time.monotonic() + 20
                    while not os.path.exists(run.frame(1)) and time.monotonic() < deadline:
                        time.sleep(0.05)
                    time.sleep(0.2)
                    pane.tmux("resize-window", "-x", str(after[0]), "-y", str(after[1]))
                    want, _ = expected_cells(run.frame(1), *after)
                    got = []
                    for _ in range(20):
                        got = cells(pane.capture())[:len(want)]
                        if got == want:
                            break
                        time.sleep(0.1)
                    self.assertFalse(os.path.exists(run.frame(2)), "the pause ended first")
                    self.assertEqual(got, want)
                    run.process.terminate()
                    run.wait()
                    run.clean()
                finally:
                    pane.close()

    def test_a_terminal_that_stops_reading_never_holds_the_panel_back(self):
        # A terminal whose reader takes nothing (as after Ctrl-S): its buffer fills
        # within the first frame, the rest are skipped, and the run ends as without it.
        master, slave = os.openpty()
        try:
            settings = {"KVSIM_FRAMES": "6", "KVSIM_PNG_ROTATE": "90"}
            plain, _ = watch.run_to_end(DEMO, settings)
            run, status = watch.run_to_end(DEMO, dict(settings, KVSIM_TERM=os.ttyname(slave)))
            self.assertEqual(status, 0, run.stderr())
            self.assertEqual(run.stdout(), plain.stdout())
            self.assertEqual(run.stderr(), "")
            self.assertTrue(os.path.exists(run.frame(6)))
            # What the terminal holds starts as a picture does.
            self.assertTrue(os.read(master, 64).startswith(b"\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H"))
            plain.clean()
            run.clean()
        finally:
            os.close(master)
            os.close(slave)

    def test_a_device_that_cannot_be_opened_is_one_message(self):
        plain, _ = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "1"})
        run, status = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "1", "KVSIM_TERM": "/dev/no-such-terminal"})
        self.assertEqual(status, 0)
        self.assertEqual(run.stdout(), plain.stdout())
        lines = run.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("/dev/no-such-terminal", lines[0])
        self.assertTrue(lines[0].startswith("kvsim: "))
        self.assertFalse(os.path.exists("/dev/no-such-terminal"))
        plain.clean()
        run.clean()


if __name__ == "__main__":
    unittest.main()
