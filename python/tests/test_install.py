"""Both ways a Python user installs the package: `cmake --install` of this build
(under a prefix of the test's own, and where Debian's python3 looks for the
default prefixes), and `pip install .` of the source tree, offline, into a
virtual environment made with --system-site-packages."""

import os
import subprocess
import sys

import pytest

BINARY_DIR = os.environ.get("KV_BINARY_DIR")
SOURCE_DIR = os.environ.get("KV_SOURCE_DIR")
INSTALL_DIR = os.environ.get("KV_PYTHON_INSTALL_DIR")
PREFIX = os.environ.get("KV_INSTALL_PREFIX")

pytestmark = pytest.mark.skipif(not (BINARY_DIR and SOURCE_DIR and INSTALL_DIR),
                                reason="run by CTest, which names the build")

# A few calls on the virtual panel, and the file imported.
PROGRAM = """
import kavrendol, numpy
with kavrendol.Panel(rotate=3) as panel:
    panel.clear(kavrendol.RED)
    panel.paste(numpy.zeros((10, 10, 3), numpy.uint8))
    panel.display_changed()
print(kavrendol.__file__)
"""


def run(command, env, timeout):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def environment(**changes):
    env = dict(os.environ, KVSIM_VIRTUAL_TIME="1", KVSIM_WINDOW="0")
    env.pop("KVSIM_PNG", None)
    env.update(changes)
    return {k: v for k, v in env.items() if v is not None}


def test_cmake_install_under_a_prefix(tmp_path):
    run(["cmake", "--install", BINARY_DIR, "--component", "python", "--prefix", str(tmp_path)], environment(), 120)
    site = tmp_path / INSTALL_DIR
    installed = set(os.listdir(site / "kavrendol"))
    assert {"__init__.py", "luma.py", "_kavrendol.pyi", "luma.pyi", "py.typed"} <= installed
    assert any(name.startswith("_kavrendol.") and name.endswith(".so") for name in installed)
    printed = run([sys.executable, "-c", PROGRAM], environment(PYTHONPATH=str(site)), 120)
    assert printed.strip() == str(site / "kavrendol" / "__init__.py")


@pytest.mark.skipif(PREFIX not in ("/usr", "/usr/local"), reason="a prefix Debian's python3 does not look in")
def test_the_default_prefix_is_where_debian_python_looks():
    if not os.path.exists("/usr/bin/python3"):
        pytest.skip("no /usr/bin/python3")
    path = run(["/usr/bin/python3", "-c", "import sys; print('\\n'.join(sys.path))"],
               environment(PYTHONPATH=None), 60).split()
    assert os.path.join(PREFIX, INSTALL_DIR) in path


def test_pip_install_offline_in_a_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    # The compilers and pip run without the sanitizers' runtime the tests may
    # have been started with; what pip builds is an optimised module of its own.
    plain = environment(LD_PRELOAD=None, ASAN_OPTIONS=None, PYTHONPATH=None,
                        CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("JOBS", "4"), PIP_NO_INDEX="1",
                        PIP_DISABLE_PIP_VERSION_CHECK="1", TMPDIR=str(tmp_path))
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], plain, 120)
    python = str(venv / "bin" / "python")
    run([python, "-m", "pip", "install", "--no-index", SOURCE_DIR], plain, 1500)
    printed = run([python, "-c", PROGRAM], plain, 120)
    assert printed.strip().startswith(str(venv))
