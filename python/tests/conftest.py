"""The tests' virtual panel: the stand-in's settings, read once by the first
library call of the process, set before kavrendol drives anything: pauses in
virtual time, and every frame's PNG, as the panel stands, in a folder of the
run's own (removed at its end)."""

import os
import shutil
import tempfile

import pytest

_FOLDER = tempfile.mkdtemp(prefix="kavrendol-python-")
os.environ["KVSIM_VIRTUAL_TIME"] = "1"
os.environ["KVSIM_WINDOW"] = "0"
os.environ["KVSIM_PNG"] = os.path.join(_FOLDER, "panel.png")
os.environ["KVSIM_PNG_ROTATE"] = "0"
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
for name in ("KVSIM_FRAMES", "KVSIM_SECONDS", "KVSIM_TRACE", "KVSIM_GIF", "KVSIM_TERM", "KVSIM_VCD",
             "KVSIM_MISSING", "KVSIM_USAGE"):
    os.environ.pop(name, None)

import kavrendol  # noqa: E402  (after the settings)


def pytest_sessionfinish(session, exitstatus):
    shutil.rmtree(_FOLDER, ignore_errors=True)


@pytest.fixture
def folder():
    """The run's folder (where the panel's PNG goes)."""
    return _FOLDER


@pytest.fixture(params=[3])
def panel(request):
    """An open panel (landscape, rotation 3, unless the test asks for others
    with @pytest.mark.parametrize("panel", [...], indirect=True)), closed after."""
    p = kavrendol.Panel(rotate=request.param)
    yield p
    p.close()
