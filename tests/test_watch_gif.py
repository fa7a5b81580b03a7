"""The GIF recording (KVSIM_GIF) decoded by Pillow: one GIF frame per pushed frame,
equal to the PNG of that frame, each shown for as long as the panel showed it on
the stand-in clock (pauses plus wire time, in 1/100 s), looping; and what the
program prints is the same as without the recording."""
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
import watch  # noqa: E402

DEMO = os.path.abspath(sys.argv.pop(1))
Image = watch.need_module("PIL.Image", "python3-pil")
watch.skip_unless_built_with(DEMO, "KVSIM_GIF", ["no giflib", "cannot load"])


def decoded(path):
    """The GIF's frames as (width, height, RGB bytes), its delays in 1/100 s, its loop count."""
    frames, delays = [], []
    with Image.open(path) as gif:
        loop = gif.info.get("loop")
        for i in range(gif.n_frames):
            gif.seek(i)
            rgb = gif.convert("RGB")
            frames.append((rgb.size[0], rgb.size[1], rgb.tobytes()))
            delays.append(round(gif.info["duration"] / 10))
    return frames, delays, loop


def expected_delays(trace):
    """Each frame's showing, from its completion to the next one's (the last: to the
    end of the run), rounded as the recording rounds: on the clock in 1/100 s."""
    times, end = watch.frame_times(trace)
    marks = [round(t * 100) for t in times + [end]]
    return [b - a for a, b in zip(marks, marks[1:])]


class Gif_recording(unittest.TestCase):
    def test_frames_and_delays_follow_the_panel(self):
        # (how the run ends, turn): one whole cycle ending at the pause after the
        # picture, and three frames ending right at the third.
        cases = [({"KVSIM_SECONDS": "6.5"}, "90"), ({"KVSIM_FRAMES": "3"}, "0")]
        for end, rotate in cases:
            with self.subTest(end=end, rotate=rotate):
                settings = dict(end, KVSIM_PNG_ROTATE=rotate)
                plain, plain_status = watch.run_to_end(DEMO, settings)
                run, status = watch.run_to_end(DEMO, dict(settings, KVSIM_GIF="cycle.gif"))
                self.assertEqual((status, plain_status), (0, 0), run.stderr())
                self.assertEqual(run.stdout(), plain.stdout())
                self.assertEqual(run.stderr(), "")
                frames, delays, loop = decoded(run.path("cycle.gif"))
                pushed = sorted(f for f in os.listdir(run.directory) if f.startswith("frame-"))
                self.assertEqual(len(frames), len(pushed))
                for n, frame in enumerate(frames, start=1):
                    self.assertEqual(frame, watch.png_rgb(run.frame(n)), "frame %d" % n)
                self.assertEqual(delays, expected_delays(run.path("trace.txt")))
                self.assertEqual(loop, 0)
                # The scene is shown 3 s and the next frame's 153.6 ms on the wire.
                self.assertEqual(delays[0], 316)
                self.assertEqual(list(os.listdir(run.directory)).count("cycle.gif"), 1)
                plain.clean()
                run.clean()

    def test_a_picture_of_many_colours_is_quantised(self):
        # A smooth 320 x 240 gradient in 24 bits: thousands of colours on the panel.
        picture = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kvwatch-gradient-%d.bmp" % os.getpid())
        gradient = Image.new("RGB", (320, 240))
        gradient.putdata([(x * 255 // 319, y * 255 // 239, (x + y) * 255 // 558) for y in range(240) for x in range(320)])
        gradient.save(picture)
        try:
            run, status = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "2", "KVSIM_PNG_ROTATE": "90",
                                                  "KVSIM_GIF": "many.gif"}, picture)
        finally:
            os.remove(picture)
        self.assertEqual(status, 0, run.stderr())
        frames, delays, _ = decoded(run.path("many.gif"))
        self.assertEqual(len(frames), 2)
        w, h, want = watch.png_rgb(run.frame(2))
        self.assertGreater(len(set(zip(want[0::3], want[1::3], want[2::3]))), 256)
        got = frames[1][2]
        self.assertEqual(frames[1][:2], (w, h))
        error = sum(abs(a - b) for a, b in zip(got, want)) / len(want)
        self.assertLess(error, 8.0, "mean error per channel after quantising and dithering")
        run.clean()

    def test_ctrl_c_finishes_the_recording_and_still_ends_the_process_by_the_signal(self):
        # In wall time: interrupted in the pause after the first frame.
        run = watch.Run(DEMO, {"KVSIM_GIF": "stopped.gif"})
        deadline = time.monotonic() + 30
        while not os.path.exists(run.frame(1)) and time.monotonic() < deadline and run.process.poll() is None:
            time.sleep(0.05)
        time.sleep(0.5)  # well into the 3 s pause that follows the frame
        run.process.send_signal(signal.SIGINT)
        status = run.wait()
        self.assertEqual(status, -signal.SIGINT, run.stderr())
        frames, delays, _ = decoded(run.path("stopped.gif"))
        self.assertEqual([f for f in frames], [watch.png_rgb(run.frame(1))])
        # Shown from its completion to the end of the pause it was interrupted in (the
        # clock counts a pause as it starts).
        self.assertEqual(delays, [300])
        run.clean()

    def test_stop_signals_end_the_run_with_its_outputs_whole_unless_ignored(self):
        # (signal, started with it ignored, recording on), each sent in wall time
        # during the pause after the first frame. A stop signal ends the run by
        # itself with the GIF written and the trace whole up to that pause, even a
        # SIGKILL; one ignored when the process started stays ignored, and the run
        # ends at KVSIM_SECONDS.
        # Every signal whose default ends the process is held so, those a
        # supervisor or a timer sends too.
        cases = [(signal.SIGHUP, False, True), (signal.SIGTERM, False, True), (signal.SIGTERM, False, False),
                 (signal.SIGUSR1, False, True), (signal.SIGALRM, False, True), (signal.SIGUSR2, False, True),
                 (signal.SIGRTMIN, False, True), (signal.SIGALRM, True, True),
                 (signal.SIGKILL, False, False), (signal.SIGHUP, True, True), (signal.SIGTERM, True, True),
                 (signal.SIGINT, True, True)]
        for sig, ignored, recording in cases:
            with self.subTest(signal=sig.name, ignored=ignored, recording=recording):
                settings = {"KVSIM_SECONDS": "4"}
                if recording:
                    settings["KVSIM_GIF"] = "stopped.gif"
                run = watch.Run(DEMO, settings, ignored_signals=[sig] if ignored else [])
                deadline = time.monotonic() + 30
                while not os.path.exists(run.frame(1)) and time.monotonic() < deadline and run.process.poll() is None:
                    time.sleep(0.05)
                time.sleep(0.5)
                run.process.send_signal(sig)
                status = run.wait()
                with open(run.path("trace.txt")) as f:
                    trace = f.read()
                if ignored:
                    self.assertEqual(status, 0, run.stderr())
                    self.assertEqual(len(decoded(run.path("stopped.gif"))[0]), 2)
                    self.assertTrue(trace.endswith("\nframe 2\nlguSleep(3)\n"), trace[-200:])
                else:
                    self.assertEqual(status, -sig, run.stderr())
                    if recording:
                        frames, delays, _ = decoded(run.path("stopped.gif"))
                        self.assertEqual(frames, [watch.png_rgb(run.frame(1))])
                        self.assertEqual(delays, [300])
                    self.assertTrue(trace.endswith("\nlguSleep(3)\n"), trace[-200:])
                self.assertEqual(run.stderr(), "")
                run.clean()

    def test_an_unwritable_path_is_one_message_and_the_run_goes_on(self):
        plain, _ = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "2"})
        run, status = watch.run_to_end(DEMO, {"KVSIM_FRAMES": "2", "KVSIM_GIF": "/nonexistent-dir/run.gif"})
        self.assertEqual(status, 0)
        self.assertEqual(run.stdout(), plain.stdout())
        lines = run.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("kvsim: ") and "/nonexistent-dir/run.gif" in lines[0], lines)
        plain.clean()
        run.clean()


if __name__ == "__main__":
    unittest.main()
