"""Shared set-up of the package's tests: where the built package, fcview and the writers' fixtures are.

FCPICTURES_BUILD names the CMake build folder (default: build/native of this clone); its python/ folder holds
the package and the fixture writer, and its fcview/fcview is the reference every picture is compared with.
"""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("FCPICTURES_BUILD", ROOT / "build" / "native"))
FCVIEW = Path(os.environ.get("FCPICTURES_FCVIEW", BUILD / "fcview" / "fcview"))
SAMPLES = ROOT / "samples"
sys.path.insert(0, str(BUILD / "python"))

import fcpictures  # noqa: E402  (the built package, found through the path above)
from PIL import Image  # noqa: E402


def fcview(*args, check=True):
    """Runs the reference fcview (niced); its completed process."""
    result = subprocess.run(["nice", str(FCVIEW), *map(str, args)], capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"fcview {args}: {result.stderr.decode()}")
    return result


def fcview_listing(path):
    return json.loads(fcview("list", "--json", path).stdout)


def pixels_and_palette(image):
    """What a picture shows: mode, size, pixel bytes, and for palette pictures the palette's RGB triples."""
    image.load()
    palette = bytes(image.getpalette() or b"") if image.mode == "P" else b""
    return image.mode, image.size, image.tobytes(), palette


def fcview_png_picture(png):
    """fcview's PNG file opened by Pillow, as pixels_and_palette gives it."""
    with Image.open(png) as image:
        return pixels_and_palette(image)


@pytest.fixture(scope="session")
def fixtures(tmp_path_factory):
    """The writers' pictures and the hostile corpus, written once per run."""
    folder = tmp_path_factory.mktemp("fixtures")
    (folder / "pictures").mkdir()
    (folder / "hostile").mkdir()
    subprocess.run([str(BUILD / "python" / "fcpictures_fixtures"), str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def writer_pictures(fixtures):
    return sorted((fixtures / "pictures").iterdir())
