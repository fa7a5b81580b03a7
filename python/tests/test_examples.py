"""examples/python/ on the virtual panel: each runs as `python3 example.py`
until the stand-in ends it at its third frame (KVSIM_FRAMES), in virtual time."""

import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

EXAMPLES = os.path.join(os.environ.get("KV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                        "examples", "python")


def run_example(name, folder, *arguments):
    env = dict(os.environ, KVSIM_FRAMES="3", KVSIM_VIRTUAL_TIME="1", KVSIM_WINDOW="0", KVSIM_PNG_ROTATE="90",
               KVSIM_PNG=str(folder / "frame-{frame}.png"))
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *arguments], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    frames = [np.asarray(Image.open(folder / f"frame-{n}.png").convert("RGB")) for n in (1, 2, 3)]
    return frames, done


@pytest.mark.parametrize("name", ["clock.py", "luma_clock.py"])
def test_the_clocks_change_a_little_each_second(name, tmp_path):
    frames, _ = run_example(name, tmp_path)
    assert frames[0].shape == (240, 320, 3)
    for before, after in zip(frames, frames[1:]):
        changed = (before != after).any(axis=-1).sum()
        assert 0 < changed < 320 * 240 // 10  # the digits and hands, not the face


def test_the_photo_frame_shows_each_picture_it_can_open(tmp_path):
    pictures = tmp_path / "pictures"
    pictures.mkdir()
    Image.new("RGB", (640, 480), "orange").save(pictures / "a.jpg", quality=95)
    Image.new("RGB", (100, 300), (0, 0, 255)).save(pictures / "b.png")
    (pictures / "c.txt").write_text("not a picture")
    frames, done = run_example("photo_frame.py", tmp_path, str(pictures), "--seconds", "1")
    assert "c.txt" in done.stderr
    assert abs(frames[0][120, 160].astype(int) - (255, 165, 0)).max() <= 12  # orange, whole panel
    assert tuple(frames[1][120, 160]) == (0, 0, 255) and tuple(frames[1][120, 5]) == (0, 0, 0)  # padded
    assert (frames[2] == frames[0]).all()  # round again
