"""The build backend of `pip install .` (PEP 517): configures the project with
CMake for the interpreter pip runs, builds the Python module (target kv_python)
and packs it with the package's Python files into a wheel. It uses the standard
library only, so the isolated build environment pip makes needs nothing from an
index.

Settings: CMAKE_BUILD_PARALLEL_LEVEL (jobs, default the processors), KV_CMAKE_ARGS
(more -D options for the configure step, split on spaces), or pip's
--config-settings cmake-args="...".
"""

import base64
import hashlib
import os
import shlex
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_NAME = "kavrendol"


def _version():
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as project:
        for line in project:
            if line.startswith("version"):
                return line.split("=", 1)[1].strip().strip('"')
    raise RuntimeError("pyproject.toml names no version")


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return "\n".join([
        "Metadata-Version: 2.1",
        f"Name: {_NAME}",
        f"Version: {_version()}",
        "Summary: The 2-inch 240 x 320 ST7789 LCD on a Raspberry Pi from Python",
        "License: MIT",
        "Requires-Python: >=3.9",
        "Provides-Extra: luma",
        'Requires-Dist: luma.core; extra == "luma"',
        "",
    ])


def _dist_info_files():
    wheel = "\n".join(["Wheel-Version: 1.0", "Generator: kavrendol_build", "Root-Is-Purelib: false",
                       f"Tag: {_tag()}", ""])
    return {"METADATA": _metadata(), "WHEEL": wheel}


def _dist_info_name():
    return f"{_NAME}-{_version()}.dist-info"


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = os.path.join(metadata_directory, _dist_info_name())
    os.makedirs(folder, exist_ok=True)
    for name, text in _dist_info_files().items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    return _dist_info_name()


def _build(build_dir, config_settings):
    extra = shlex.split(os.environ.get("KV_CMAKE_ARGS", ""))
    if config_settings and config_settings.get("cmake-args"):
        extra += shlex.split(config_settings["cmake-args"])
    configure = ["cmake", "-S", _ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DKV_BUILD_TESTS=OFF",
                 "-DKV_BUILD_PYTHON=ON", f"-DKV_PYTHON_EXECUTABLE={sys.executable}", *extra]
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
    for command in (configure, ["cmake", "--build", build_dir, "--target", "kv_python", "-j", jobs]):
        print("kavrendol_build:", " ".join(command), file=sys.stderr, flush=True)
        subprocess.run(command, check=True, stdout=sys.stderr)
    return os.path.join(build_dir, "python", _NAME)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    wheel_name = f"{_NAME}-{_version()}-{_tag()}.whl"
    with tempfile.TemporaryDirectory(prefix="kavrendol-build-") as build_dir:
        package = _build(build_dir, config_settings)
        records = []
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
            for name in sorted(os.listdir(package)):
                with open(os.path.join(package, name), "rb") as f:
                    data = f.read()
                path = f"{_NAME}/{name}"
                wheel.writestr(path, data)
                records.append(_record_line(path, data))
            for name, text in _dist_info_files().items():
                path = f"{_dist_info_name()}/{name}"
                wheel.writestr(path, text)
                records.append(_record_line(path, text.encode()))
            records.append(f"{_dist_info_name()}/RECORD,,")
            wheel.writestr(f"{_dist_info_name()}/RECORD", "\n".join(records) + "\n")
    return wheel_name
