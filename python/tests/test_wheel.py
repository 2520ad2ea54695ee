"""The wheel the build makes installs as the README says and opens a sample there."""

import subprocess
import sys

import pytest

from conftest import BUILD, SAMPLES


def test_the_wheel_installs_into_a_venv_that_sees_debians_pillow(tmp_path):
    wheels = sorted((BUILD / "python" / "dist").glob("fcpictures-*.whl"))
    if not wheels:
        pytest.skip("no wheel in this build (a sanitizer build makes none)")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    subprocess.run([venv / "bin" / "pip", "install", "--quiet", "--no-index", "--no-deps", wheels[-1]], check=True)
    shown = subprocess.run(
        [venv / "bin" / "python", "-c", "import fcpictures, sys; from PIL import Image; "
         "print(fcpictures.__file__.startswith(sys.prefix), Image.open(sys.argv[1]).size)", SAMPLES / "sunset.ipf"],
        check=True, capture_output=True, text=True, cwd=tmp_path)
    assert shown.stdout.split("\n")[0] == "True (320, 240)"
